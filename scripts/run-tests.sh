#!/usr/bin/env bash
# The project's whole test command (CI runs it on a clean clone): installs what the project
# needs, then, one step per area, each with its wall-clock and processor time:
#   - the gcc build (Release, warnings as errors), the whole suite (unit, simulator, firmware,
#     end-to-end, GUI offscreen, the INDI driver under indiserver) and a short run of every
#     benchmark;
#   - one clang build with AddressSanitizer and UndefinedBehaviorSanitizer: the whole suite
#     again, and every fuzzer for 60 s, as many side by side as there are processors;
#   - the Windows DLLs: export tables, and the tests under Wine in one prefix for the run.
# Set BRANTIS_QUICK=1 to build and run the main suite only. Every build goes through the
# compiler cache (ccache, in its configured folder, by default ~/.cache/ccache); give
# CCACHE_DIR=<empty folder> to time a run with a cold cache.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/steps.sh

step "set-up (scripts/install-deps.sh)" scripts/install-deps.sh --with-windows || {
    steps_summary
    exit 1
}
source scripts/lib/builds.sh
source scripts/lib/wine.sh
export QT_QPA_PLATFORM=offscreen
ccache_before=$(mktemp)
ccache --print-stats >"$ccache_before" 2>/dev/null
# The Wine prefix is made once per run, by its first user; later Wine steps share it.
rm -rf "$WINEPREFIX"

build_main() { configure_main_build && build "$main_build"; }
build_clang() { configure_clang_build && build "$clang_build"; }

step "gcc build (Release)" build_main
quick=${BRANTIS_QUICK:-0}
# The suites leave processor time idle (many tests wait on the simulated camera's clock): the
# clang build runs behind the main suite and the benchmarks, the Windows builds behind the
# sanitized suite, each at the lowest priority; the Wine tests, which mostly wait, beside the
# fuzzers.
[ "$quick" = 1 ] || step_behind clang "clang build (ASan+UBSan, fuzz targets)" build_clang
step "test suite" ctest --test-dir "$main_build" --output-on-failure -j"$build_jobs" --timeout 600

if [ "$quick" != 1 ]; then
    step "benchmarks, one short run each" scripts/run-benchmarks.sh
    step_join clang
    step_behind windows "Windows: cross builds, export tables" scripts/run-windows-tests.sh --build
    step "test suite under ASan+UBSan" scripts/run-sanitized-tests.sh
    step_join windows
    # The Wine tests spend their time waiting on Wine and the windows they drive.
    step_beside wine "Windows: Wine" scripts/run-windows-tests.sh --tests
    step "fuzzing" scripts/run-fuzz.sh
    step_join wine
fi

if [ -s "$ccache_before" ]; then
    # Hits and misses of this run: the counters now less the counters at the start.
    ccache --print-stats 2>/dev/null | awk -F '\t' '
        NR == FNR { start[$1] = $2; next }
        { now[$1] = $2 }
        END {
            hits = now["direct_cache_hit"] + now["preprocessed_cache_hit"] \
                   - start["direct_cache_hit"] - start["preprocessed_cache_hit"]
            printf "compiler cache: %d hits, %d misses, in %s\n", hits,
                   now["cache_miss"] - start["cache_miss"], folder
        }' folder="$(ccache -k cache_dir 2>/dev/null)" "$ccache_before" -
fi
rm -f "$ccache_before"
if steps_summary; then
    echo "all test steps passed"
else
    exit 1
fi
