#!/usr/bin/env bash
# Sets up, builds the program and the database tool (not the tests: ./scripts/test.sh builds those),
# creates the demo database when there is none, and starts the program on it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
OSL_BUILD_TARGETS="osl osldb" ./scripts/build.sh
bdir=${OSL_BUILD_DIR:-build}
db=${OSL_DEMO_DB:-$PWD/demo/demo.mdb}
mkdir -p "$(dirname "$db")"
if [ ! -f "$db" ]; then
  echo "Creating the demo database $db"
  "$bdir/tools/osldb" demo "$db"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$bdir/src/osl" "$db" "${@}"
fi
exec "$bdir/src/osl" "$db" "${@}"
