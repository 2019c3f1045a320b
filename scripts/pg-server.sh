#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests and the benchmarks, on a Unix socket in a temporary
# folder (no TCP port).
#   scripts/pg-server.sh start DIR   – initdb into DIR/data, start it, make the tables' owner "osl" as
#                                      the README makes it (no superuser; may create roles and
#                                      databases); prints the connection string of "osl"
#   scripts/pg-server.sh restart DIR – stops it at once (as a crash would) and starts it again
#   scripts/pg-server.sh halt DIR    – stops it at once and keeps DIR (restart starts it again)
#   scripts/pg-server.sh stop DIR    – stops it and removes DIR
# The server refuses to run as root: as root the folder is handed to the user "nobody" and the
# server runs under that account.
set -euo pipefail
bin=${OSL_PG_BIN:-/usr/lib/postgresql/15/bin}
cmd=${1:?start|restart|halt|stop}
dir=${2:?folder}
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}
# The server runs without synchronous commit for speed: before a stop that stands for a crash, what
# was committed is written out, so only the connections are lost, as on a server that runs safely.
durable() {
  as_owner "$bin/psql" -h "$dir" -U postgres -d postgres -X -q -c CHECKPOINT >/dev/null 2>&1 || true
}
case "$cmd" in
start)
  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ]; then chown nobody: "$dir"; fi
  chmod 700 "$dir"
  # "postgres" only bootstraps the server and makes the owner; everything else runs as "osl"
  as_owner "$bin/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 --locale-provider=icu --icu-locale=und \
    --locale=C.UTF-8 -N >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  # The bootstrap superuser and the owner of the tables "osl" without a password, on the socket in
  # this private folder only; every workgroup account logs in with its password, checked by SCRAM.
  printf '%s\n' 'local all postgres trust' 'local all osl trust' 'local all all scram-sha-256' | as_owner tee "$dir/data/pg_hba.conf" >/dev/null
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -s \
    -o "-k $dir -c listen_addresses= -c fsync=off -c full_page_writes=off -c synchronous_commit=off -c max_connections=200 -c password_encryption=scram-sha-256" \
    start || { cat "$dir/server.log" >&2; exit 1; }
  as_owner "$bin/psql" -h "$dir" -U postgres -d postgres -X -q -v ON_ERROR_STOP=1 \
    -c 'CREATE ROLE osl LOGIN NOSUPERUSER CREATEROLE CREATEDB' \
    -c 'ALTER DATABASE postgres OWNER TO osl' >"$dir/owner.log" 2>&1 || { cat "$dir/owner.log" >&2; exit 1; }
  echo "host=$dir user=osl dbname=postgres"
  ;;
restart)
  durable
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -s -m immediate restart || { cat "$dir/server.log" >&2; exit 1; }
  ;;
halt)
  durable
  as_owner "$bin/pg_ctl" -D "$dir/data" -s -m immediate stop
  ;;
stop)
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -s -m immediate stop || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|restart|stop DIR" >&2
  exit 2
  ;;
esac
