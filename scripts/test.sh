#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite. The tests
# use private settings and data directories and the offscreen Qt platform.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --parallel "$(nproc)" "$@"
