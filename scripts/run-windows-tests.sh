#!/usr/bin/env bash
# Windows build and tests: cross-builds the driver DLLs and the Win32 configuration programs
# for 32-bit (build-win32) and 64-bit (build-win64) Windows, checks both export tables, and
# runs the Wine tests: the platform layer's tests on the 64-bit build, the test program with
# the DLLs of each build that Wine can run here, and the configuration programs driven under
# Xvfb, with pictures of their pages and dialogs in build-win<bits>/config-run/screenshots.
# The 32-bit build runs under 32-bit Wine where the kernel runs 32-bit programs and wine32 is
# installed; elsewhere a line says why only the 64-bit build runs.
#   --build   the builds and the export tables only
#   --tests   the Wine tests only, on what an earlier --build made (scripts/run-tests.sh runs
#             the builds behind other steps)
# Ends with "N passed, M failed"; exits non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
part=all
case "${1:-}" in
--build) part=build ;;
--tests) part=tests ;;
"") ;;
*)
    echo "usage: $0 [--build | --tests]" >&2
    exit 2
    ;;
esac
STEP_MARK=---
source scripts/lib/steps.sh
source scripts/lib/builds.sh
source scripts/lib/wine.sh

finish() {
    wine_stop
    rm -rf "$scratch"
    local passed=0 failed=0 result
    for result in "${step_results[@]}"; do
        if [ "$result" = passed ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
    done
    steps_summary || true
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit $?
}
scratch=$(mktemp -d)
trap 'wine_stop; rm -rf "$scratch"' EXIT

# cross_build <bits> <test programs...>: the DLLs, the configuration programs and the Wine test
# programs in build-win<bits>, each target's sources compiled in batches (as the clang build).
cross_build() {
    local folder=build-win$1 toolchain=$root/cmake/toolchain-mingw$1.cmake
    shift
    mkdir -p "$folder"
    brantis_configure . "$folder" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_UNITY_BUILD=ON -DBRANTIS_TESTS=OFF -DBRANTIS_BENCHMARKS=OFF -DBRANTIS_GUI=OFF \
        -DBRANTIS_CAPTURE=OFF \
        >"$folder/configure.log" 2>&1 || { cat "$folder/configure.log"; return 1; }
    build "$folder" KevraBrantis KevraBrantisSim BrantisConfiguration BrantisConfigurationSim ||
        return 1
    brantis_configure windows "$folder/wine-tests" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_UNITY_BUILD=ON \
        >"$folder/wine-tests.configure.log" 2>&1 || { cat "$folder/wine-tests.configure.log"; return 1; }
    build "$folder/wine-tests" "$@"
}

check_exports() { # check_exports <bits>
    local status=0 objdump=x86_64-w64-mingw32-objdump stdcall=()
    if [ "$1" = 32 ]; then
        objdump=i686-w64-mingw32-objdump
        stdcall=(--stdcall)
    fi
    for dll in KevraBrantis KevraBrantisSim; do
        python3 tests/windows/check_exports.py "${stdcall[@]}" "$objdump" \
            "build-win$1/driver/$dll.dll" "$dll.dll" || status=1
    done
    return $status
}

native=build-win64/native-helper
if [ "$part" != tests ]; then
    step "export-table check self-test" timeout 60 python3 tests/windows/test_check_exports.py

    # Both builds make the same test program; only the 64-bit one has the platform layer's tests.
    step "32-bit cross build (i686)" cross_build 32 kevra-wine-test config-window-tests
    win32_built=$?
    [ $win32_built -eq 0 ] && step "32-bit export tables" check_exports 32
    step "64-bit cross build (x86_64)" cross_build 64 kevra-wine-test config-window-tests \
        platform-tests || finish
    step "64-bit export tables" check_exports 64

    build_native_helper() {
        mkdir -p "$native"
        brantis_configure windows "$native" >"$native.configure.log" 2>&1 ||
            { cat "$native.configure.log"; return 1; }
        build "$native" write-wine-configuration
    }
    step "configuration writer build (native, through the registry file store)" \
        build_native_helper || finish
fi
[ "$part" = build ] && finish
if [ "$part" = tests ]; then
    # What --build made: the 64-bit build and the writer are needed, the 32-bit build runs
    # where it was made.
    for file in build-win64/driver/KevraBrantisSim.dll build-win64/wine-tests/platform-tests.exe \
        "$native/write-wine-configuration"; do
        [ -f "$file" ] || {
            echo "$file is missing: run $0 --build first"
            exit 1
        }
    done
    win32_built=1
    [ -f build-win32/wine-tests/config-window-tests.exe ] && win32_built=0
fi

step "Wine prefix" wine_prefix_ready || finish

step "Wine 64-bit: the platform layer's tests (registry API, timeGetTime, ports on the NT family)" \
    wine_run 64 build-win64/wine-tests/platform-tests.exe --gtest_brief=1

import_configuration() {
    export XDG_CONFIG_HOME=$scratch/config
    mkdir -p "$XDG_CONFIG_HOME"
    local reg_file=$XDG_CONFIG_HOME/corvane/registry.reg
    "$native/write-wine-configuration" && [ -s "$reg_file" ] || return 1
    # Remove what an earlier run left, so that only this import can satisfy the tests. The
    # current user's software key is one for 32-bit and 64-bit programs.
    wine_run 64 reg delete 'HKCU\Software\Corvane' /f >/dev/null 2>&1
    wine_run 64 regedit /S "$(windows_path "$reg_file")"
}
step "configuration: file store -> regedit -> Wine's registry" import_configuration || finish

# run_test_program <bits> <sim|hardware>: the test program beside its build's two DLLs.
run_test_program() {
    local run_dir=build-win$1/wine-run
    rm -rf "$run_dir" && mkdir -p "$run_dir" || return 1
    cp "build-win$1/driver/KevraBrantis.dll" "build-win$1/driver/KevraBrantisSim.dll" \
        "build-win$1/wine-tests/kevra-wine-test.exe" "$run_dir/" || return 1
    (cd "$run_dir" && BRANTIS_SIM_SCENE=ramp \
        BRANTIS_SIM_STATE="$(windows_path "$scratch/card-$1.state")" \
        wine_run "$1" kevra-wine-test.exe "$2")
}

if [ "$wine_architectures" = 64 ]; then
    echo "Wine runs the 64-bit build only: $wine_32bit_reason"
fi
for bits in $wine_architectures; do
    if [ "$bits" = 32 ] && [ $win32_built -ne 0 ]; then
        continue
    fi
    step "Wine $bits-bit: the simulated camera (KevraBrantisSim.dll, ramp scene)" \
        run_test_program "$bits" sim
    step "Wine $bits-bit: the hardware build (KevraBrantis.dll) on the NT family: empty bus, 125" \
        run_test_program "$bits" hardware
done

# run_config_programs <bits>: the configuration programs driven from outside, beside the test
# program and the DLLs of their build, on a display of their own where Xvfb is there; the
# simulated camera then reads what they saved. Starts with no configuration.
run_config_programs() {
    local run_dir=build-win$1/config-run status
    rm -rf "$run_dir" && mkdir -p "$run_dir/screenshots" || return 1
    cp build-win$1/config/win32/BrantisConfiguration.exe \
        build-win$1/config/win32/BrantisConfigurationSim.exe \
        "build-win$1/driver/KevraBrantisSim.dll" "build-win$1/wine-tests/kevra-wine-test.exe" \
        "build-win$1/wine-tests/config-window-tests.exe" "$run_dir/" || return 1
    # Wine draws the window frames itself (no window manager on Xvfb): they show in the pictures.
    wine_run "$1" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wine_stop
    local display=()
    command -v xvfb-run >/dev/null 2>&1 && display=(xvfb-run -a -s "-screen 0 1024x768x24")
    (cd "$run_dir" && BRANTIS_SIM_STATE="$(windows_path "$scratch/config-card-$1.state")" \
        BRANTIS_SCREENSHOTS="$(windows_path "$PWD/screenshots")" \
        "${display[@]}" timeout -k 10 $((wine_timeout * 2)) "$(wine_loader "$1")" \
        config-window-tests.exe --gtest_brief=1)
    status=$?
    # The Wine server forgets the display that has just gone.
    wine_stop
    python3 tests/windows/bmp_to_png.py "$run_dir"/screenshots/*.bmp &&
        rm -f "$run_dir"/screenshots/*.bmp
    return $status
}

for bits in $wine_architectures; do
    if [ "$bits" = 32 ] && [ $win32_built -ne 0 ]; then
        continue
    fi
    step "Wine $bits-bit: the configuration programs (pages, messages, the simulated card, OK)" \
        run_config_programs "$bits"
done

finish
