#!/usr/bin/env bash
# Windows build and tests: cross-builds the driver DLLs for 32-bit (build-win32) and 64-bit
# (build-win64) Windows, checks both export tables, and runs the Wine tests on the 64-bit
# build. This kernel cannot run 32-bit programs, so the 32-bit DLLs are built and their
# export tables checked, but they are not run. Ends with "N passed, M failed"; exits
# non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

jobs=2 # the machine is shared: never more than two compile jobs
wine_timeout=180 # seconds for any one Wine run; the first start of a prefix takes ~40 s
passed=0
failed=0
failures=()

step() { printf '\n=== %s\n' "$1"; }
result() { # result <name> <exit status>
    if [ "$2" -eq 0 ]; then
        passed=$((passed + 1))
        echo "PASSED: $1"
    else
        failed=$((failed + 1))
        failures+=("$1")
        echo "FAILED: $1"
    fi
}
finish() {
    echo
    for name in "${failures[@]}"; do
        echo "failed: $name"
    done
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit $?
}

cross_build() { # cross_build <build folder> <toolchain> <test programs...>
    cmake -S . -B "$1" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$2" \
        -DBRANTIS_TESTS=OFF -DBRANTIS_BENCHMARKS=OFF -DBRANTIS_GUI=OFF -DBRANTIS_CAPTURE=OFF \
        >"$1/configure.log" 2>&1 || { cat "$1/configure.log"; return 1; }
    cmake --build "$1" -j"$jobs" --target KevraBrantis KevraBrantisSim || return 1
    cmake -S windows -B "$1/wine-tests" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$2" \
        >"$1/wine-tests.configure.log" 2>&1 || { cat "$1/wine-tests.configure.log"; return 1; }
    cmake --build "$1/wine-tests" -j"$jobs" --target "${@:3}"
}

check_exports() { # check_exports <objdump> <build folder> [--stdcall]
    local status=0
    for dll in KevraBrantis KevraBrantisSim; do
        python3 tests/windows/check_exports.py ${3:-} "$1" "$2/driver/$dll.dll" "$dll.dll" ||
            status=1
    done
    return $status
}

step "The export-table check finds the faults it is there for"
timeout 60 python3 tests/windows/test_check_exports.py
result "export-table check self-test" $?

step "32-bit cross build (i686)"
mkdir -p build-win32
cross_build build-win32 toolchain-mingw32.cmake kevra-wine-test # built, not run
win32_built=$?
result "32-bit build" $win32_built
if [ $win32_built -eq 0 ]; then
    step "32-bit export tables"
    check_exports i686-w64-mingw32-objdump build-win32 --stdcall
    result "32-bit export tables" $?
fi

step "64-bit cross build (x86_64)"
mkdir -p build-win64
cross_build build-win64 toolchain-mingw64.cmake kevra-wine-test platform-tests
win64_built=$?
result "64-bit build" $win64_built
if [ $win64_built -ne 0 ]; then
    finish
fi
step "64-bit export tables"
check_exports x86_64-w64-mingw32-objdump build-win64
result "64-bit export tables" $?

step "The configuration writer (native, through the registry file store)"
native=build-win64/native-helper
cmake -S windows -B $native -G Ninja >build-win64/native-helper.configure.log 2>&1 &&
    cmake --build $native -j"$jobs" --target write-wine-configuration
native_built=$?
result "configuration writer build" $native_built
if [ $native_built -ne 0 ]; then
    finish
fi

# Wine: a prefix of our own, inside the build folder; its server is stopped at the end.
export WINEPREFIX=$root/build-win64/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no Mono or Gecko installer prompts
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
scratch=$(mktemp -d)
trap 'timeout 30 "$wineserver" -k >/dev/null 2>&1; rm -rf "$scratch"' EXIT
run_wine() { timeout -k 10 "$wine_timeout" "$wine" "$@"; }
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

step "Wine prefix"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    run_wine wineboot -i >"$scratch/wineboot.log" 2>&1
    status=$?
    [ $status -eq 0 ] || cat "$scratch/wineboot.log"
    result "Wine prefix created" $status
fi

step "Wine: the platform layer's tests (registry API, timeGetTime, ports on the NT family)"
timeout -k 10 "$wine_timeout" "$wine" build-win64/wine-tests/platform-tests.exe --gtest_brief=1
result "Wine: platform layer tests" $?

step "Configuration: file store -> regedit -> Wine's registry"
export XDG_CONFIG_HOME=$scratch/config
mkdir -p "$XDG_CONFIG_HOME"
reg_file=$XDG_CONFIG_HOME/corvane/registry.reg
"$native/write-wine-configuration" && [ -s "$reg_file" ]
written=$?
if [ $written -eq 0 ]; then
    # Remove what an earlier run left, so that only this import can satisfy the tests.
    run_wine reg delete 'HKCU\Software\Corvane' /f >/dev/null 2>&1
    run_wine regedit /S "$(windows_path "$reg_file")"
    written=$?
fi
result "configuration imported by regedit" $written

run_dir=build-win64/wine-run
rm -rf "$run_dir" && mkdir -p "$run_dir"
cp build-win64/driver/KevraBrantis.dll build-win64/driver/KevraBrantisSim.dll \
    build-win64/wine-tests/kevra-wine-test.exe "$run_dir/"

step "Wine: the simulated camera (KevraBrantisSim.dll, ramp scene)"
(cd "$run_dir" && BRANTIS_SIM_SCENE=ramp BRANTIS_SIM_STATE="$(windows_path "$scratch/card.state")" \
    run_wine kevra-wine-test.exe sim)
result "Wine: simulated camera end to end" $?

step "Wine: the hardware build (KevraBrantis.dll) on the NT family: empty bus, 125"
(cd "$run_dir" && run_wine kevra-wine-test.exe hardware)
result "Wine: hardware build reports the time-out" $?

finish
