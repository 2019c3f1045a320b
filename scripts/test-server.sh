#!/usr/bin/env bash
# Runs tests a second time with the PostgreSQL engine: starts a throw-away server on a Unix socket in
# a temporary folder, points the test fixtures at it (OSL_TEST_SERVER) and stops it at the end,
# whatever the result. Arguments: CTest name patterns (default: the programs that pass on the server).
set -euo pipefail
cd "$(dirname "$0")/.."
bdir=${OSL_BUILD_DIR:-build}
server_tests=(dao)
# Not yet the same on the server: recordset writes (Edit/AddNew/Delete through a recordset), the
# file's database-wide write lock (a second writer waits and gets 3260; the server locks rows), and
# the database password kept in the file.
export GTEST_FILTER=${GTEST_FILTER:--RecordsetTest.EditAddDeleteWriteThrough:RecordsetTest.WritesThroughAJoinToTheTableOfTheFields:RecordsetTest.AddNewLeavesDefaultsAndKeepsTypes:RecordsetTest.FindOnManyRowsAgreesWithAScan:RecordsetTest.AddedRowsAreFoundWithTheirAutonumberAndDefaults:DaoTest.ErrorNumbers:DaoTest.TablesAndPasswords:DaoTest.TwoClientsOnOneFile:DaoTest.TwoProcessesOnOneFile:DaoTest.ARowChangedSinceItWasReadIsRefused:DaoTest.LostUpdatesBetweenTwoProcesses:DaoTest.ALockHeldPastTheTimeoutIsLockedEachTimeThenGone}
dir=$(mktemp -d /tmp/osl-pg.XXXXXX)
trap './scripts/pg-server.sh stop "$dir"' EXIT
conninfo=$(./scripts/pg-server.sh start "$dir")
export OSL_TEST_SERVER="$conninfo"
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc 2>/dev/null || echo 2)
regex="^($(IFS='|'; echo "${server_tests[*]}"))\$"
ctest --test-dir "$bdir" --output-on-failure -j "$jobs" -R "$regex"
