#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, and only those
# that are missing, so that running it again costs nothing.
set -euo pipefail

# build-essential's gcc brings the sanitizer runtimes (libasan8, libubsan1)
# that the tests' second build tree, build-asan/, links.
PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
  libgmime-3.0-dev libcurl4-openssl-dev libssl-dev
  libaspell-dev aspell aspell-fr aspell-en
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2 xvfb xauth
  desktop-file-utils
  ca-certificates xdg-utils procps
  dovecot-pop3d python3-aiosmtpd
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

# The mail servers are only for the integration tests, which start their own
# instances: keep apt from starting system-wide services while installing, with
# a policy-rc.d that refuses every start (only if the machine has none already).
POLICY=/usr/sbin/policy-rc.d
own_policy=0
remove_policy() {
  if [ "$own_policy" -eq 1 ]; then
    $SUDO rm -f "$POLICY"
  fi
}
if [ ! -e "$POLICY" ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$POLICY" >/dev/null
  $SUDO chmod 755 "$POLICY"
  own_policy=1
  trap remove_policy EXIT
fi

# Dovecots already running (a test's own, say) are left alone afterwards.
dovecots_before=" $(pgrep -x dovecot 2>/dev/null | tr '\n' ' ' || true) "

echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

remove_policy
own_policy=0

# Whatever the policy let through, no Dovecot may stay listening on the machine.
if command -v systemctl >/dev/null 2>&1; then
  $SUDO systemctl stop dovecot.service dovecot.socket >/dev/null 2>&1 || true
  $SUDO systemctl disable dovecot.service dovecot.socket >/dev/null 2>&1 || true
fi
if command -v service >/dev/null 2>&1; then
  $SUDO service dovecot stop >/dev/null 2>&1 || true
fi
# A system instance runs on the packaged configuration, without -c; the tests'
# instances always name theirs.
for pid in $(pgrep -x dovecot 2>/dev/null || true); do
  case "$dovecots_before" in *" $pid "*) continue ;; esac
  if ! tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q -- ' -c '; then
    $SUDO kill "$pid" >/dev/null 2>&1 || true
  fi
done
