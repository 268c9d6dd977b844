#!/usr/bin/env bash
# Builds everything with AddressSanitizer + UndefinedBehaviorSanitizer and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
build=${BRANTIS_ASAN_BUILD:-build-asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRANTIS_SANITIZE=ON -DBRANTIS_BENCHMARKS=OFF
cmake --build "$build" -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
# Per-test timeout in seconds: a hang fails the run instead of stalling it.
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout "${BRANTIS_TEST_TIMEOUT:-300}" "$@"
