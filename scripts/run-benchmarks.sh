#!/usr/bin/env bash
# Builds the benchmarks (the main build) and runs each once, briefly, so that they keep
# building and running: a smoke run, not a measurement. BENCHMARK_MIN_TIME (seconds per
# benchmark, default 0.01) lengthens it; extra arguments go to every benchmark.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/builds.sh
min_time=${BENCHMARK_MIN_TIME:-0.01}

mkdir -p "$main_build"
configure_main_build >"$main_build/configure.log" 2>&1 || { cat "$main_build/configure.log"; exit 2; }
mapfile -t benchmarks < <(ninja -C "$main_build" -t targets all 2>/dev/null | cut -d: -f1 |
  grep -E '^bench_[a-z0-9_]+$' | sort)
if [ ${#benchmarks[@]} -eq 0 ]; then
  echo "no benchmarks in this build (BRANTIS_BENCHMARKS=OFF?)"
  exit 2
fi
build "$main_build" "${benchmarks[@]}" || exit 2

failed=0
for name in "${benchmarks[@]}"; do
  binary=$(find "$main_build/bench" -type f -name "$name" -perm -u+x | head -n1)
  echo "== $name"
  if ! "$binary" --benchmark_min_time="$min_time" "$@"; then
    echo "== $name: FAILED"
    failed=$((failed + 1))
  fi
done
echo "$((${#benchmarks[@]} - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
