#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, and only those
# that are missing, so that running it again costs nothing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools
  libgmime-3.0-dev libcurl4-openssl-dev libssl-dev
  libaspell-dev aspell aspell-fr aspell-en
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2 xvfb xauth
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
