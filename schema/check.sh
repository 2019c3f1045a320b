#!/usr/bin/env bash
# Loads every schema file, in file-name order, into a throw-away database with the sqlite3 shell.
# The shell does not know the JETNOCASE collation, so the built-in NOCASE stands in for it here.
set -euo pipefail
dir="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
for f in $(ls "$dir"/*.sql | LC_ALL=C sort); do
  sed 's/COLLATE JETNOCASE/COLLATE NOCASE/g' "$f"
done | sqlite3 -bail "$tmp/check.db"
tables=$(sqlite3 "$tmp/check.db" "SELECT count(*) FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'")
actions=$(sqlite3 "$tmp/check.db" "SELECT count(*) FROM LogAction")
echo "schema loaded: $tables tables, $actions change types"
