#!/usr/bin/env bash
# Installs, as root on Debian 12, everything the project needs to build and test.
# Usage: scripts/install-deps.sh [--with-windows]
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
here=$(dirname "$0")

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates ccache clang-format
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  a56
  clang libclang-rt-14-dev
  qt6-base-dev libgl-dev xvfb xauth
  libcfitsio-dev zlib1g-dev fitsverify python3 python3-astropy python3-numpy python3-pytest
  libindi-dev indi-bin
)

add_i386=false
if [[ "${1:-}" == "--with-windows" ]]; then
  packages+=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools binutils-mingw-w64 wine wine64)
  # 32-bit Wine runs the 32-bit DLLs. Its i386 packages are only worth installing (and some
  # of their set-up steps only succeed) where the kernel runs 32-bit programs.
  if [[ "$(dpkg --print-architecture)" != amd64 ]]; then
    echo "wine32 not installed: this is not an amd64 system"
  elif ! reason=$("$here/lib/kernel-runs-32bit.sh"); then
    echo "wine32 not installed: $reason"
  else
    add_i386=true
    packages+=(wine32:i386)
  fi
fi

update_done=false
if $add_i386 && ! dpkg --print-foreign-architectures | grep -qx i386; then
  if dpkg --add-architecture i386; then
    apt-get update -qq
    update_done=true
  else
    echo "wine32 not installed: dpkg cannot add the i386 architecture"
    unset 'packages[-1]'
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  $update_done || apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
