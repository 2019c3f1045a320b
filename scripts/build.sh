#!/usr/bin/env bash
# Configures and builds into build/ (or $OSL_BUILD_DIR). Extra arguments go to CMake's configure step.
# OSL_BUILD_TARGETS names the targets to build (space-separated); without it everything is built.
set -euo pipefail
cd "$(dirname "$0")/.."
bdir=${OSL_BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)
read -r -a targets <<<"${OSL_BUILD_TARGETS:-}"
if [ ! -f "$bdir/build.ninja" ]; then
  cmake -S . -B "$bdir" -G Ninja "$@"
elif [ $# -gt 0 ]; then
  cmake -S . -B "$bdir" "$@"
fi
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$bdir" -j "$jobs" --target "${targets[@]}"
else
  cmake --build "$bdir" -j "$jobs"
fi
