#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS from a temporary copy
# of its corpus; exits non-zero when any target finds a crash, a leak, a hang or fails to run.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-60}
build=${BRANTIS_FUZZ_BUILD:-build-fuzz}
jobs=$(nproc)

# Target and the folder of its seeds under fuzz/corpus/ (a missing folder starts empty).
targets=(
  "fuzz_registry_parser registry"
  "fuzz_duration duration"
  "fuzz_intconv intconv"
  "fuzz_dsp56k dsp56k"
  "fuzz_dsp56k_differential dsp56k_differential"
  "fuzz_exports exports"
)

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRANTIS_FUZZ=ON -DBRANTIS_TESTS=OFF -DBRANTIS_BENCHMARKS=OFF -DBRANTIS_GUI=OFF \
  -DBRANTIS_CAPTURE=OFF || exit 2

known=$(ninja -C "$build" -t targets all 2>/dev/null | cut -d: -f1)
build_list=()
for entry in "${targets[@]}"; do
  read -r name _ <<<"$entry"
  if grep -qx "$name" <<<"$known"; then build_list+=("$name"); fi
done
if [ ${#build_list[@]} -eq 0 ]; then
  echo "no fuzz targets in this tree"
  exit 2
fi
cmake --build "$build" -j"$jobs" --target "${build_list[@]}" || exit 2

work=$(mktemp -d "${TMPDIR:-/tmp}/brantis-fuzz.XXXXXX")
findings=$root/$build/fuzz-findings
rm -rf "$findings"
mkdir -p "$findings"
passed=0
failed=0
for entry in "${targets[@]}"; do
  read -r name corpus <<<"$entry"
  binary=$(find "$build/fuzz" -type f -name "$name" -perm -u+x | head -n1)
  if [ -z "$binary" ]; then
    echo "== $name: not built here (needs its area's sources); skipped"
    continue
  fi
  # A copy, so that new inputs never land in the repository.
  mkdir -p "$work/$name"
  if [ -d "fuzz/corpus/$corpus" ]; then cp -r "fuzz/corpus/$corpus/." "$work/$name/"; fi
  # A fixed seed by default, so that a red run can be replayed; FUZZ_SEED=0 picks one at random.
  args=(-seed="${FUZZ_SEED:-1}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$findings/$name-")
  dict=$(find "fuzz" -name "*.dict" -path "*/${corpus}/*" | head -n1)
  if [ -n "$dict" ]; then args+=(-dict="$dict"); fi
  echo "== $name: ${seconds} s from fuzz/corpus/$corpus"
  if "$binary" "${args[@]}" "$work/$name" >"$work/$name.log" 2>&1; then
    passed=$((passed + 1))
    grep -E "^(stat::number_of_executed_units|stat::new_units_added)" "$work/$name.log" | sed "s/^/   /"
  else
    failed=$((failed + 1))
    echo "   FAILED: $name; its input is under $findings; what it found:"
    # The cause and its stack, without libFuzzer's progress lines that precede it.
    grep -vE "^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|INITED|RELOAD)" "$work/$name.log" |
      tail -n 60 | sed "s/^/   /"
    for artifact in "$findings/$name-"*; do
      [ -f "$artifact" ] && echo "   input (base64): $(base64 -w0 "$artifact" | head -c 2000)"
    done
  fi
done
rm -rf "$work"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
