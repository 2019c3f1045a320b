#!/usr/bin/env bash
# Installs, only when missing, the Debian packages that the build, the tests and the program need.
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config ccache
      qt6-base-dev libqt6sql6-sqlite libgl1-mesa-dev
      sqlite3 libsqlite3-dev libpq-dev libsodium-dev libxlsxwriter-dev libzip-dev libpugixml-dev libfreexl-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      xvfb xdotool xdg-utils fonts-dejavu-core qt6-translations-l10n
      libreoffice-calc-nogui libreoffice-writer-nogui poppler-utils)
updated=0
missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo_cmd apt-get update
  updated=1
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi
# The server for the tests' second run (a throw-away PostgreSQL); when the archive cannot give it,
# the rest still builds and scripts/test-server.sh says that it skipped.
if ! dpkg-query -W -f='${Status}' postgresql-15 2>/dev/null | grep -q "install ok installed"; then
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  if [ "$updated" -eq 0 ]; then $sudo_cmd apt-get update || true; fi
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends postgresql-15 ||
    echo "setup.sh: postgresql-15 could not be installed; the server test run will be skipped" >&2
fi
