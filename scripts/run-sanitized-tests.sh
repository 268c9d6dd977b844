#!/usr/bin/env bash
# Builds everything with clang, AddressSanitizer and UndefinedBehaviorSanitizer (the build that
# also holds the fuzz targets) and runs the whole test suite; extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/builds.sh
configure_clang_build
build "$clang_build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
# Per-test timeout in seconds: a hang fails the run instead of stalling it.
ctest --test-dir "$clang_build" --output-on-failure -j"$build_jobs" \
  --timeout "${BRANTIS_TEST_TIMEOUT:-300}" "$@"
