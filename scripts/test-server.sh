#!/usr/bin/env bash
# Runs the test programs a second time with the PostgreSQL engine: starts a throw-away server on a
# Unix socket in a temporary folder, points the test fixtures at it (OSL_TEST_SERVER) and stops it at
# the end, whatever the result. Every program of the build that opens a database runs, two at a time
# (OSL_TEST_JOBS), in one ctest call. Arguments: CTest names to run instead, with the same tests
# left out (or, given GTEST_FILTER, the tests it names).
set -euo pipefail
cd "$(dirname "$0")/.."
bdir=$(cd "${OSL_BUILD_DIR:-build}" && pwd)
jobs=${OSL_TEST_JOBS:-2}
# Programs that open no database (documents, spreadsheets, lists and trees on their own, the start
# script up to the login window).
nodb="docx|dragdrop|export|listview|office|treeview|ui|runscript|scripts"
# Tests left out, as not the same on the server (program=gtest filter).
skips=(
  # the file's database-wide write lock (a second writer waits and gets 3260; the server locks rows
  # only), the database password kept in the file (the server checks its accounts' own passwords),
  # and the late read-back of rows added through a recordset (the server gives the added row back
  # with the insert)
  "dao=-DaoTest.TablesAndPasswords:DaoTest.TwoClientsOnOneFile:DaoTest.TwoProcessesOnOneFile:DaoTest.ALockHeldPastTheTimeoutIsLockedEachTimeThenGone:DaoTest.AnAddedRowReadBackDuringALockIsLockedThenReadOnceItEnds:DaoTest.AnAddedRowDeletedByAnotherClientBeforeItIsReadReadsAsDeleted"
  # the database tool makes its other installations on files: only its server-account case
  "osldb=OsldbServerTest.*"
  # SpecDSI.Amount is an INTEGER column: the server keeps whole numbers only (as the engine it
  # stands in for does); only SQLite keeps a 1.5 written into it
  "bom=-BomTest.FractionalLinkAmountsAreNotRoundedAway"
  # reads the demo file raw; its server copy has the sizes as CHECKs, which the copy passed
  "osldb_demo=-DemoTest.TextsFitTheirDeclaredSizes"
  # a damaged database file and its rollback journal (on the server the file is not the database),
  # the table permissions read from the workgroup file (the server keeps them as grants);
  # an empty password (the server keeps none)
  "startup=-BrokenInstallation.EachDamageHasItsOwnMessageNamingTheFileAndNothingIsWritten:BrokenInstallation.APendingJournalBesideAReadOnlyFileOrFolder:BrokenInstallation.ADamagedPageMetLaterNamesTheFile:Accounts.PasswordDialogChangesTheOwnPassword"
)
# The longest first, so that two at a time end together (seconds on the server, roughly).
costs="specedit_edit=200 mainlist=120 catalogue=80 composition=60 kitload=60 word=50 startup=50 replacement=50
specedit2=50 spcwin=45 specedit=45 whereused=35 assmwindows=35 bom=30 history=30"
tests=$(ctest --test-dir "$bdir/tests" -N | sed -n 's/^ *Test *#[0-9]*: //p')
# A name that is no test of the build would run nothing and pass.
for n in "$@"; do
  if ! grep -qxF -- "$n" <<<"$tests"; then
    echo "test-server.sh: no test named \"$n\" in $bdir; the tests are:" $tests >&2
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
conninfo=$(./scripts/pg-server.sh start "$dir")
# The build's tests with the server's settings added (ctest reads this file as its own).
mkdir "$dir/ctest"
{
  echo "include(\"$bdir/tests/CTestTestfile.cmake\")"
  for t in $tests; do
    filter='*'
    for s in "${skips[@]}"; do [ "${s%%=*}" = "$t" ] && filter=${s#*=}; done
    [ $# -gt 0 ] && [ -n "${GTEST_FILTER:-}" ] && filter=$GTEST_FILTER
    cost=10
    for c in $costs; do [ "${c%%=*}" = "$t" ] && cost=${c#*=}; done
    echo "set_tests_properties([=[$t]=] PROPERTIES COST $cost ENVIRONMENT_MODIFICATION" \
      "\"OSL_TEST_SERVER=set:$conninfo;GTEST_FILTER=set:$filter\")"
  done
} >"$dir/ctest/CTestTestfile.cmake"
if [ $# -gt 0 ]; then
  select=(-R "^($(IFS='|'; echo "$*"))\$")
else
  select=(-E "^($nodb)\$")
fi
ctest --test-dir "$dir/ctest" --output-on-failure --no-tests=error -j "$jobs" "${select[@]}"
