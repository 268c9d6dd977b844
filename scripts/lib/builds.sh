# The test scripts' build folders and how each is configured (sourced; the working folder is
# the repository's root). Every configure goes through here, so that all builds share the
# compiler cache, Ninja and warnings as errors.
#   BRANTIS_WERROR=OFF     builds without -Werror (default ON in the scripts)
#   BRANTIS_JOBS=N         compile jobs (default: the number of processors)

build_jobs=${BRANTIS_JOBS:-$(nproc)}
main_build=${BRANTIS_BUILD:-build}
# clang with AddressSanitizer + UndefinedBehaviorSanitizer: the sanitized suite and the fuzzers.
clang_build=${BRANTIS_CLANG_BUILD:-build-clang}

# The compiler cache: CMake takes these as the default launchers of every new build folder.
# Paths inside the repository are hashed relative to it, so that a clone in another folder
# (CI) finds what an earlier one left in the cache.
if command -v ccache >/dev/null 2>&1; then
    export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER-ccache}
    export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER-ccache}
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
    export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
    # Dependencies from the compiler's own -MD output instead of a second preprocessor run:
    # a cold cache then costs next to nothing over no cache.
    export CCACHE_DEPEND=${CCACHE_DEPEND:-true}
    # The test programs' precompiled headers: what ccache needs to cache the files using them.
    export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
fi

# brantis_configure <source folder> <build folder> [cmake arguments...]
brantis_configure() {
    local source=$1 build=$2
    shift 2
    cmake -S "$source" -B "$build" -G Ninja -DBRANTIS_WERROR="${BRANTIS_WERROR:-ON}" "$@"
}

# The gcc build of the main suite and the benchmarks. Release, as users and packagers build.
configure_main_build() {
    brantis_configure . "$main_build" -DCMAKE_BUILD_TYPE=Release
}

# One clang build for the sanitized suite and the fuzz targets. Line tables are enough for
# the sanitizers' stack traces and cost far less than full debug information. Every target is
# compiled in batches (the gcc build compiles each library source on its own, so a missing
# include still shows there).
configure_clang_build() {
    brantis_configure . "$clang_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
        -DBRANTIS_SANITIZE=ON -DBRANTIS_FUZZ=ON -DBRANTIS_BENCHMARKS=OFF
}

# build <build folder> [targets...]
build() {
    local folder=$1
    shift
    if [ $# -gt 0 ]; then
        cmake --build "$folder" -j"$build_jobs" --target "$@"
    else
        cmake --build "$folder" -j"$build_jobs"
    fi
}
