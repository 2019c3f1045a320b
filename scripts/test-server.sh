#!/usr/bin/env bash
# Runs tests a second time with the PostgreSQL engine: starts a throw-away server on a Unix socket in
# a temporary folder, points the test fixtures at it (OSL_TEST_SERVER) and stops it at the end,
# whatever the result. Arguments: CTest names to run whole (default: the list below, each with its
# filter).
set -euo pipefail
cd "$(dirname "$0")/.."
bdir=${OSL_BUILD_DIR:-build}
# program=filter. Left out, as not the same on the server: the file's database-wide write lock (a
# second writer waits and gets 3260; the server locks rows only), the database password kept in
# the file (the server checks its accounts' own passwords), and the late read-back of rows added
# through a recordset (the server gives the added row back with the insert).
runs=(
  "dao=-DaoTest.TablesAndPasswords:DaoTest.TwoClientsOnOneFile:DaoTest.TwoProcessesOnOneFile:DaoTest.ALockHeldPastTheTimeoutIsLockedEachTimeThenGone:DaoTest.AnAddedRowReadBackDuringALockIsLockedThenReadOnceItEnds:DaoTest.AnAddedRowDeletedByAnotherClientBeforeItIsReadReadsAsDeleted"
  "workgroup=*"
  "osldb=OsldbServerTest.*"
  "extid=*"
  "composition=*"
  # SpecDSI.Amount is an INTEGER column: the server keeps whole numbers only (as the engine it
  # stands in for does); only SQLite keeps a 1.5 written into it
  "bom=-BomTest.FractionalLinkAmountsAreNotRoundedAway"
)
if [ $# -gt 0 ]; then
  runs=()
  for t in "$@"; do runs+=("$t=*"); done
fi
pgbin=${OSL_PG_BIN:-/usr/lib/postgresql/15/bin}
if [ ! -x "$pgbin/initdb" ] || [ ! -x "$pgbin/pg_ctl" ]; then
  echo "SERVER RUN SKIPPED: PostgreSQL 15 is not installed ($pgbin/initdb missing; scripts/setup.sh installs postgresql-15)"
  exit 0
fi
dir=$(mktemp -d /tmp/osl-pg.XXXXXX)
trap './scripts/pg-server.sh stop "$dir"' EXIT
trap 'exit 130' INT TERM
conninfo=$(./scripts/pg-server.sh start "$dir")
export OSL_TEST_SERVER="$conninfo"
export QT_QPA_PLATFORM=offscreen
status=0
for run in "${runs[@]}"; do
  GTEST_FILTER="${run#*=}" ctest --test-dir "$bdir" --output-on-failure -R "^${run%%=*}\$" || status=1
done
exit $status
