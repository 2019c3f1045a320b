#!/usr/bin/env bash
# Runs tests of a test program on a real X server of their own (Xvfb, no window manager: a shown
# window gets the keyboard only when the program asks for it), stopped at the end whatever the result.
# Arguments: the test program, the filter of its tests and, optionally, "openbox": the window manager
# that frames the windows, started on that server first.
set -uo pipefail
prog=$1
filter=$2
wm=${3:-}
tmp=$(mktemp -d)
xpid=
wmpid=
cleanup() {
  if [ -n "$wmpid" ]; then
    kill "$wmpid" 2>/dev/null
    wait "$wmpid" 2>/dev/null
  fi
  if [ -n "$xpid" ]; then
    kill "$xpid" 2>/dev/null
    wait "$xpid" 2>/dev/null
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is not installed (scripts/setup.sh installs xvfb)"
  exit 1
fi
# The server picks a free display and writes its number once it takes clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xpid=$!
for _ in $(seq 1 200); do
  grep -q '^[0-9]\+$' "$tmp/display" 2>/dev/null && break
  kill -0 "$xpid" 2>/dev/null || break
  sleep 0.05
done
display=$(head -n1 "$tmp/display" 2>/dev/null)
if [ -z "$display" ]; then
  echo "Xvfb did not start:"
  cat "$tmp/xvfb.log"
  exit 1
fi
if [ "$wm" = openbox ]; then
  if ! command -v openbox >/dev/null; then
    echo "openbox is not installed (scripts/setup.sh installs openbox)"
    exit 1
  fi
  # It runs its start-up command once it manages the screen.
  DISPLAY=:$display openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml \
    --startup "touch $tmp/wm-ready" >"$tmp/openbox.log" 2>&1 &
  wmpid=$!
  for _ in $(seq 1 200); do
    [ -e "$tmp/wm-ready" ] && break
    kill -0 "$wmpid" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -e "$tmp/wm-ready" ]; then
    echo "openbox did not start:"
    cat "$tmp/openbox.log"
    exit 1
  fi
elif [ -n "$wm" ]; then
  echo "unknown window manager: $wm"
  exit 1
fi
DISPLAY=:$display QT_QPA_PLATFORM=xcb "$prog" --gtest_filter="$filter"
