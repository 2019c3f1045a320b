#!/usr/bin/env bash
# Runs the tests a second time with the PostgreSQL engine: starts a throw-away server on a Unix socket
# in a temporary folder, points the test fixtures at it (OSL_TEST_SERVER) and stops it at the end,
# whatever the result. Every test of the programs that open a database (CTest label "database")
# runs, OSL_TEST_JOBS at a time (by default one a core, up to 16), each test making its own databases
# on the one server. A test that is not the same on a server says so itself and is skipped there.
# Arguments: test programs (e.g. "dao") or single tests (e.g. "dao.DaoTest.ErrorNumbers") to run
# instead; a name that is neither is an error.
set -euo pipefail
cd "$(dirname "$0")/.."
bdir=$(cd "${OSL_BUILD_DIR:-build}" && pwd)
# One test a core, up to 16: a test holds a few connections, the server takes 200 (pg-server.sh).
cores=$(nproc 2>/dev/null || echo 2)
jobs=${OSL_TEST_JOBS:-$((cores < 16 ? cores : 16))}
tests=$(ctest --test-dir "$bdir/tests" -N | sed -n 's/^ *Test *#[0-9]*: //p')
# A test is named "<program>.<Suite>.<Test>"; the scripts' own tests by their program alone.
programs=$(sed 's/\..*//' <<<"$tests" | sort -u)
# A name that is no test of the build would run nothing and pass.
for n in "$@"; do
  if ! grep -qxF -- "$n" <<<"$programs" && ! grep -qxF -- "$n" <<<"$tests"; then
    echo "test-server.sh: no test named \"$n\" in $bdir; the test programs are:" $programs >&2
    exit 2
  fi
done
pgbin=${OSL_PG_BIN:-/usr/lib/postgresql/15/bin}
if [ ! -x "$pgbin/initdb" ] || [ ! -x "$pgbin/pg_ctl" ]; then
  # Under CI a run that cannot start must not leave a green result with the server half unrun.
  if [ -n "${CI:-}" ] && [ "$CI" != false ] && [ "$CI" != 0 ]; then
    echo "SERVER RUN FAILED: PostgreSQL 15 is not installed ($pgbin/initdb missing; scripts/setup.sh installs postgresql-15)" >&2
    exit 1
  fi
  echo "SERVER RUN SKIPPED: PostgreSQL 15 is not installed ($pgbin/initdb missing; scripts/setup.sh installs postgresql-15)"
  exit 0
fi
dir=$(mktemp -d /tmp/osl-pg.XXXXXX)
trap './scripts/pg-server.sh stop "$dir"' EXIT
trap 'exit 130' INT TERM
export OSL_TEST_SERVER
OSL_TEST_SERVER=$(./scripts/pg-server.sh start "$dir")
# The build's tests, run from a folder of this run's own (ctest keeps its records there), the
# longest first by the times of the last file run.
mkdir -p "$dir/ctest/Testing/Temporary"
echo "include(\"$bdir/tests/CTestTestfile.cmake\")" >"$dir/ctest/CTestTestfile.cmake"
for f in "$bdir/Testing" "$bdir/tests/Testing"; do
  if [ -f "$f/Temporary/CTestCostData.txt" ]; then cp "$f/Temporary/CTestCostData.txt" "$dir/ctest/Testing/Temporary/"; fi
done
if [ $# -gt 0 ]; then
  names=()
  for n in "$@"; do
    n=$(sed 's/[][\\.*^$()+?{}|]/\\&/g' <<<"$n")
    names+=("$n" "$n\\..*")
  done
  select=(-R "^($(IFS='|'; echo "${names[*]}"))\$")
else
  select=(-L '^database$')
fi
ctest --test-dir "$dir/ctest" --output-on-failure --no-tests=error -j "$jobs" "${select[@]}"
