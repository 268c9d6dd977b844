#!/usr/bin/env bash
# Builds the libFuzzer targets (in the clang build that also runs the sanitized suite) and runs
# each for FUZZ_SECONDS from a temporary copy of its corpus, FUZZ_JOBS targets at a time (one
# per processor); exits non-zero when any target finds a crash, a leak, a hang or fails to run.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/lib/builds.sh
seconds=${FUZZ_SECONDS:-60}
parallel=${FUZZ_JOBS:-$(nproc)}
build=$clang_build

# Target and the folder of its seeds under fuzz/corpus/ (a missing folder starts empty).
targets=(
  "fuzz_registry_parser registry"
  "fuzz_duration duration"
  "fuzz_intconv intconv"
  "fuzz_dsp56k dsp56k"
  "fuzz_dsp56k_differential dsp56k_differential"
  "fuzz_exports exports"
)

mkdir -p "$build"
configure_clang_build >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 2; }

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
build "$build" "${build_list[@]}" || exit 2

work=$(mktemp -d "${TMPDIR:-/tmp}/brantis-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
findings=$root/$build/fuzz-findings
rm -rf "$findings"
mkdir -p "$findings"

# fuzz_one <name> <corpus> <binary>: one campaign; its output in $work/<name>.log, its exit
# status in $work/<name>.status.
fuzz_one() {
  local name=$1 corpus=$2 binary=$3
  # A copy, so that new inputs never land in the repository.
  mkdir -p "$work/$name"
  if [ -d "fuzz/corpus/$corpus" ]; then cp -r "fuzz/corpus/$corpus/." "$work/$name/"; fi
  # A fixed seed by default, so that a red run can be replayed; FUZZ_SEED=0 picks one at random.
  local args=(-seed="${FUZZ_SEED:-1}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048
              -print_final_stats=1 -artifact_prefix="$findings/$name-")
  local dict
  dict=$(find "fuzz" -name "*.dict" -path "*/${corpus}/*" | head -n1)
  if [ -n "$dict" ]; then args+=(-dict="$dict"); fi
  "$binary" "${args[@]}" "$work/$name" >"$work/$name.log" 2>&1
  echo $? >"$work/$name.status"
}

# Each target runs as long as it would alone: FUZZ_JOBS of them side by side, never more
# than there are processors, so none is starved of its time.
ran=()
for entry in "${targets[@]}"; do
  read -r name corpus <<<"$entry"
  binary=$(find "$build/fuzz" -type f -name "$name" -perm -u+x | head -n1)
  if [ -z "$binary" ]; then
    echo "== $name: not built here (needs its area's sources); skipped"
    continue
  fi
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n; done
  echo "== $name: ${seconds} s from fuzz/corpus/$corpus"
  fuzz_one "$name" "$corpus" "$binary" &
  ran+=("$name")
done
wait

passed=0
failed=0
for name in "${ran[@]}"; do
  if [ "$(cat "$work/$name.status" 2>/dev/null)" = 0 ]; then
    passed=$((passed + 1))
    echo "== $name: passed"
    grep -E "^(stat::number_of_executed_units|stat::new_units_added)" "$work/$name.log" | sed "s/^/   /"
  else
    failed=$((failed + 1))
    echo "== $name: FAILED; its input is under $findings; what it found:"
    # The cause and its stack, without libFuzzer's progress lines that precede it.
    grep -vE "^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|INITED|RELOAD)" "$work/$name.log" |
      tail -n 60 | sed "s/^/   /"
    for artifact in "$findings/$name-"*; do
      [ -f "$artifact" ] && echo "   input (base64): $(base64 -w0 "$artifact" | head -c 2000)"
    done
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
