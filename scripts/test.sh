#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite twice: in
# build/, then in build-asan/, built under AddressSanitizer (with leak
# checking) and UndefinedBehaviorSanitizer with their options compiled into
# the test programs. Fails when either run fails. Arguments go to both ctest
# runs (-R Pop3Client, say). The tests use private settings and data
# directories and the offscreen Qt platform.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
status=0
ctest --test-dir build --output-on-failure --parallel "$(nproc)" "$@" || status=1
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTERVANE_SANITIZE=ON \
  -DTERVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan --parallel "$(nproc)"
ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" "$@" || status=1
exit "$status"
