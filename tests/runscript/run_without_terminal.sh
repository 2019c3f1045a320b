#!/usr/bin/env bash
# The README's start command, started with no terminal and no display (as from a desktop launcher
# or a script), creates the demo database and reaches the login window.
# Arguments: the source tree and the build folder.
set -uo pipefail
src=$1
bdir=$2
tmp=$(mktemp -d)
sid=
cleanup() {
  if [ -n "$sid" ]; then
    pkill -TERM -s "$sid" 2>/dev/null
    sleep 1
    pkill -KILL -s "$sid" 2>/dev/null
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

unset DISPLAY WAYLAND_DISPLAY OSL_ADMIN_PASSWORD OSL_DEMO_PASSWORD QT_QPA_PLATFORM OSL_SETTINGS
export OSL_BUILD_DIR=$bdir OSL_DEMO_DB=$tmp/demo/demo.mdb HOME=$tmp
# A test never installs: setup.sh only checks, and the package manager is a stand-in that says when
# it was called.
export OSL_NO_INSTALL=1
mkdir "$tmp/bin"
for tool in apt-get apt sudo; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' "$tool" "$tmp/installs" >"$tmp/bin/$tool"
  chmod +x "$tmp/bin/$tool"
done
export PATH=$tmp/bin:$PATH
# A session of its own: no controlling terminal, and everything it starts can be ended together.
setsid "$src/scripts/run.sh" </dev/null >"$tmp/out" 2>&1 &
sid=$!

for _ in $(seq 1 240); do
  if ! kill -0 "$sid" 2>/dev/null; then
    echo "run.sh ended before the login window appeared:"
    cat "$tmp/out"
    exit 1
  fi
  xvfb=$(pgrep -s "$sid" -x Xvfb | head -n1)
  if [ -n "$xvfb" ]; then
    args=$(ps -o args= -p "$xvfb")
    display=$(grep -o ':[0-9]\+' <<<"$args" | head -n1)
    # xvfb-run guards its server with a cookie file named on the server's command line.
    auth=$(grep -o -- '-auth [^ ]\+' <<<"$args" | cut -d' ' -f2)
    if [ -n "$display" ] && DISPLAY=$display XAUTHORITY=$auth xdotool search --onlyvisible --name 'Вход в Базу' >/dev/null 2>&1; then
      if ! grep -q 'password (shown only now)' "$tmp/out"; then
        echo "the generated administrator password was not shown:"
        cat "$tmp/out"
        exit 1
      fi
      if [ -s "$tmp/installs" ]; then
        echo "the package manager was called:"
        cat "$tmp/installs"
        exit 1
      fi
      echo "login window reached"
      exit 0
    fi
  fi
  sleep 0.5
done
echo "no login window within 120 s:"
cat "$tmp/out"
exit 1
