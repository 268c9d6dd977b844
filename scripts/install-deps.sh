#!/usr/bin/env bash
# Installs, as root on Debian 12, everything the project needs to build and test.
# Usage: scripts/install-deps.sh [--with-windows]
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  a56
  clang libclang-rt-14-dev
  qt6-base-dev libgl-dev xvfb xauth
  libcfitsio-dev zlib1g-dev fitsverify python3 python3-astropy python3-numpy
)

if [[ "${1:-}" == "--with-windows" ]]; then
  # The 32-bit DLL is built and its export table checked; Wine runs the 64-bit build,
  # since 32-bit Linux executables (wine32) need a kernel with IA-32 emulation.
  packages+=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools binutils-mingw-w64 wine wine64)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
