#!/usr/bin/env bash
# Builds the Windows registry backend's tests with MinGW-w64 and runs them under wine64, in a
# throw-away wine prefix: the only way to exercise that backend on a Linux machine.
# Needs the Debian packages g++-mingw-w64-x86-64-posix, wine64 and googletest (sources).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/brantis-windows-registry-XXXXXX")"
trap 'rm -rf "$work"' EXIT
gtest=/usr/src/googletest/googletest
cxx="x86_64-w64-mingw32-g++-posix -std=c++20 -O1"
$cxx -I$gtest/include -I$gtest -c $gtest/src/gtest-all.cc -o "$work/gtest-all.o"
$cxx -I$gtest/include -c $gtest/src/gtest_main.cc -o "$work/gtest_main.o"
$cxx -Wall -Wextra -Wshadow -Werror -I$gtest/include -I"$root/platform" \
  "$here/WindowsRegistryTest.cpp" "$here/TextEncodingTest.cpp" \
  "$root/platform/WindowsRegistry.cpp" "$root/platform/TextEncoding.cpp" \
  "$work/gtest-all.o" "$work/gtest_main.o" -static -o "$work/registry_tests.exe"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
status=0
timeout 300 "$(command -v wine64 || echo /usr/lib/wine/wine64)" "$work/registry_tests.exe" ||
  status=$?
# The prefix's wine server saves its registry on the way out; wait before removing it.
timeout 60 "$(command -v wineserver || echo /usr/lib/wine/wineserver)" -w || true
exit $status
