#!/usr/bin/env bash
# Sets up, builds and runs every test headless: once on the file engine (SQLite), then the server
# part again on a throw-away PostgreSQL server (scripts/test-server.sh, which stops it whatever the
# result).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
OSL_BUILD_TARGETS= ./scripts/build.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc 2>/dev/null || echo 2)
status=0
ctest --test-dir "${OSL_BUILD_DIR:-build}" --output-on-failure -j "$jobs" || status=1
./scripts/test-server.sh || status=1
exit $status
