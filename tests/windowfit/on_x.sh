#!/usr/bin/env bash
# Runs tests of a test program on a real X server of their own (Xvfb, no window manager: a shown
# window gets the keyboard only when the program asks for it), stopped at the end whatever the result.
# Arguments: the test program and the filter of its tests.
set -uo pipefail
prog=$1
filter=$2
tmp=$(mktemp -d)
xpid=
cleanup() {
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
DISPLAY=:$display QT_QPA_PLATFORM=xcb "$prog" --gtest_filter="$filter"
