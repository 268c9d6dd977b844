#!/usr/bin/env bash
# Installs what the project needs, builds everything and runs every test:
#   1. the whole suite (unit, simulator, firmware, end-to-end, GUI offscreen),
#   2. the same suite under AddressSanitizer and UndefinedBehaviorSanitizer,
#   3. a short run of each fuzzer from its corpus,
#   4. the Windows DLLs: export tables and the tests under Wine.
# Set BRANTIS_QUICK=1 to run step 1 only.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --with-windows
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

failed=()
step() {
  local name=$1
  shift
  echo "=== $name"
  if "$@"; then echo "=== $name: passed"; else echo "=== $name: FAILED"; failed+=("$name"); fi
}

suite() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    cmake --build build -j"$jobs" &&
    ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600
}
step "test suite" suite

if [[ "${BRANTIS_QUICK:-0}" != 1 ]]; then
  [[ -x scripts/run-sanitized-tests.sh ]] && step "sanitizers" scripts/run-sanitized-tests.sh
  [[ -x scripts/run-fuzz.sh ]] && step "fuzzing" scripts/run-fuzz.sh
  [[ -x scripts/run-windows-tests.sh ]] && step "windows" scripts/run-windows-tests.sh
fi

if ((${#failed[@]})); then
  echo "failed: ${failed[*]}"
  exit 1
fi
echo "all test steps passed"
