#!/usr/bin/env bash
# Configures and builds into build/ (or $OSL_BUILD_DIR). Extra arguments go to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
bdir=${OSL_BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)
if [ ! -f "$bdir/build.ninja" ]; then
  cmake -S . -B "$bdir" -G Ninja "$@"
elif [ $# -gt 0 ]; then
  cmake -S . -B "$bdir" "$@"
fi
cmake --build "$bdir" -j "$jobs"
