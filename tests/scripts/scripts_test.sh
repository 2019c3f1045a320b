#!/usr/bin/env bash
# The README's scripts: setup.sh installs only when asked to and fails when it cannot; the server
# run cannot vanish from CI nor pass on a mistyped test name. No package manager is touched: apt-get,
# sudo and dpkg-query are stand-ins that log their calls.
# Arguments: the source tree and the build folder.
set -uo pipefail
src=$1
bdir=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

mkdir "$tmp/bin"
cat >"$tmp/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
p=${!#}
if grep -qxF -- "$p" "$STUB_DIR/installed" 2>/dev/null; then echo -n "install ok installed"; else exit 1; fi
STUB
cat >"$tmp/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "apt-get $*" >>"$STUB_DIR/log"
[ "$1" = install ] && exit "${STUB_INSTALL_RC:-0}"
exit 0
STUB
cat >"$tmp/bin/sudo" <<'STUB'
#!/usr/bin/env bash
echo "sudo $*" >>"$STUB_DIR/log"
exec "$@"
STUB
chmod +x "$tmp/bin/"*
export STUB_DIR=$tmp
every=$(sed -n '/^pkgs=(/,/)$/p' "$src/scripts/setup.sh" | tr -d '()' | sed 's/^pkgs=//' | tr -s ' \n' '\n' | sed '/^$/d')

# case: installed packages, OSL_NO_INSTALL, install rc, expected rc, apt-get calls expected
setup_case() {
  local name=$1 installed=$2 noinst=$3 instrc=$4 want=$5 calls=$6
  printf '%s\n' "$installed" >"$tmp/installed"
  : >"$tmp/log"
  PATH=$tmp/bin:$PATH OSL_NO_INSTALL=$noinst STUB_INSTALL_RC=$instrc "$src/scripts/setup.sh" >"$tmp/out" 2>&1
  local rc=$?
  [ "$rc" -eq "$want" ] || fail "setup.sh, $name: exit $rc, $want expected: $(cat "$tmp/out")"
  local got
  got=$(grep -c '^apt-get ' "$tmp/log")
  [ "$got" -eq "$calls" ] || fail "setup.sh, $name: $got apt-get calls, $calls expected: $(cat "$tmp/log")"
}
all_but_pg=$(grep -vx postgresql-15 <<<"$every")
setup_case "everything installed" "$every" "" 0 0 0
setup_case "nothing installed, installing not allowed" "" 1 0 1 0
grep -q 'postgresql-15' "$tmp/out" || fail "setup.sh does not name the missing server package: $(cat "$tmp/out")"
setup_case "the server missing, installing not allowed" "$all_but_pg" 1 0 1 0
setup_case "nothing installed" "" "" 0 0 2
grep -q '^apt-get install .* postgresql-15' "$tmp/log" || fail "setup.sh did not install postgresql-15: $(cat "$tmp/log")"
setup_case "the server cannot be installed" "$all_but_pg" "" 100 100 2
setup_case "nothing can be installed" "" "" 100 100 2

# The server run: a name that is neither a test program nor a single test is an error before
# anything starts; without PostgreSQL the run is skipped, except under CI where it fails.
server_case() {
  local name=$1 ci=$2 want=$3 says=$4
  shift 4
  env ${ci:+CI=$ci} OSL_BUILD_DIR="$bdir" OSL_PG_BIN="$tmp/no-postgresql" "$src/scripts/test-server.sh" "$@" >"$tmp/out" 2>&1
  local rc=$?
  [ "$rc" -eq "$want" ] || fail "test-server.sh, $name: exit $rc, $want expected: $(cat "$tmp/out")"
  grep -q -- "$says" "$tmp/out" || fail "test-server.sh, $name: \"$says\" not printed: $(cat "$tmp/out")"
}
unset CI
server_case "no server, not CI" "" 0 "SERVER RUN SKIPPED"
server_case "no server, CI" true 1 "SERVER RUN FAILED"
server_case "an unknown name" "" 2 'no test named "no_such_test"' dao no_such_test
server_case "a program and a single test" "" 0 "SERVER RUN SKIPPED" dao dao.DaoTest.ErrorNumbers
server_case "a part of a test's name" "" 2 'no test named "dao.DaoTest"' dao.DaoTest
server_case "an unknown name under CI" true 2 'no test named "dao_"' dao_

# The start command builds only the program and the database tool, the test command everything:
# cmake, ctest and the program are stand-ins that log how they were called.
mkdir -p "$tmp/bin2" "$tmp/b/src"
for tool in cmake ctest; do
  printf '#!/bin/sh\necho "%s $*" >>"$STUB_DIR/builds"\n' "$tool" >"$tmp/bin2/$tool"
done
printf '#!/bin/sh\necho "osl $*" >>"$STUB_DIR/builds"\n' >"$tmp/b/src/osl"
chmod +x "$tmp/bin2/"* "$tmp/b/src/osl"
: >"$tmp/b/build.ninja"
: >"$tmp/demo.mdb"
printf '%s\n' "$every" >"$tmp/installed"
start_case() {
  local name=$1 script=$2 targets=$3 want=$4
  : >"$tmp/builds"
  PATH=$tmp/bin2:$tmp/bin:$PATH OSL_BUILD_DIR=$tmp/b OSL_DEMO_DB=$tmp/demo.mdb DISPLAY=:0 \
    OSL_BUILD_TARGETS=$targets OSL_PG_BIN="$tmp/no-postgresql" "$src/scripts/$script" >"$tmp/out" 2>&1 \
    || fail "$script, $name: exit $?: $(cat "$tmp/out")"
  local got
  got=$(grep '^cmake ' "$tmp/builds" | sed 's/ -j [0-9]*//')
  [ "$got" = "$want" ] || fail "$script, $name: built \"$got\", \"$want\" expected"
}
start_case "start" run.sh "" "cmake --build $tmp/b --target osl osldb"
start_case "start with targets in the environment" run.sh "osldb" "cmake --build $tmp/b --target osl osldb"
start_case "tests" test.sh "" "cmake --build $tmp/b"
start_case "tests with targets in the environment" test.sh "osl" "cmake --build $tmp/b"
grep -q '^osl ' "$tmp/builds" && fail "test.sh started the program"

[ "$failed" -eq 0 ] && echo "scripts: all cases passed"
exit "$failed"
