#!/usr/bin/env bash
# Runs the benchmarks that have server cases on both engines, pinned: a throw-away PostgreSQL server
# (scripts/pg-server.sh) on one core, the benchmark on another, three repetitions each. Every report
# ends with the server's time over the file's (medians).
#   bench/server-ratio.sh [BENCH…] [-- BENCHMARK-OPTIONS…]
# BENCH: bench_fillspc, bench_mainlist, bench_rollup (default: all three). OSL_BUILD_DIR: the build
# dir (build-bench); OSL_BENCH_CPU / OSL_SERVER_CPU: the cores (7 and 6); OSL_BENCH_SERVER: use that
# server's maintenance database instead of starting one. OSL_BENCH_DB / OSL_BENCH_DB10: see the benchmarks.
# OSL_BENCH_KEEP=1 with OSL_BENCH_SERVER: the databases copied there stay for the next run (ServerBench.h).
set -euo pipefail
cd "$(dirname "$0")/.."
bdir=${OSL_BUILD_DIR:-build-bench}
benches=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  benches+=("$1")
  shift
done
[ $# -gt 0 ] && shift
[ ${#benches[@]} -gt 0 ] || benches=(bench_fillspc bench_mainlist bench_rollup)
cpu=${OSL_BENCH_CPU:-7}
srvcpu=${OSL_SERVER_CPU:-6}
if [ -z "${OSL_BENCH_SERVER:-}" ]; then
  pgbin=${OSL_PG_BIN:-/usr/lib/postgresql/15/bin}
  if [ -x "$pgbin/initdb" ] && [ -x "$pgbin/pg_ctl" ]; then
    dir=$(mktemp -d /tmp/osl-pgbench.XXXXXX)
    trap './scripts/pg-server.sh stop "$dir"' EXIT
    trap 'exit 130' INT TERM
    # the server's processes inherit the core
    OSL_BENCH_SERVER=$(taskset -c "$srvcpu" ./scripts/pg-server.sh start "$dir")
    export OSL_BENCH_SERVER
  else
    echo "PostgreSQL 15 is not installed ($pgbin/initdb missing): the server cases are skipped"
  fi
fi
for b in "${benches[@]}"; do
  echo "== $b"
  taskset -c "$cpu" "$bdir/bench/$b" --benchmark_repetitions=3 --benchmark_display_aggregates_only=true "$@"
done
