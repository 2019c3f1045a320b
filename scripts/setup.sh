#!/usr/bin/env bash
# Installs, only when missing, the Debian packages that the build, the tests and the program need.
# Only the README's two commands install: with OSL_NO_INSTALL=1 (set by the tests that run those
# commands) a missing package is reported and nothing is installed.
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config ccache
      qt6-base-dev libqt6sql6-sqlite libgl1-mesa-dev
      sqlite3 libsqlite3-dev libpq-dev libsodium-dev libxlsxwriter-dev libzip-dev libpugixml-dev libfreexl-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      postgresql-15
      xvfb openbox xdotool xdg-utils fonts-dejavu-core fonts-liberation2 qt6-translations-l10n
      libreoffice-calc-nogui libreoffice-writer-nogui poppler-utils)
missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "${OSL_NO_INSTALL:-}" = 1 ]; then
  echo "setup.sh: missing packages: ${missing[*]} (./scripts/setup.sh installs them)" >&2
  exit 1
fi
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
