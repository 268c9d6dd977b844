#!/usr/bin/env bash
# Installs what the project needs, builds the software and takes three frames of the
# simulator's sky scene with brantis-capture; the FITS files and previews land in ./frames.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target brantis-capture KevraBrantisSim brantis-config-defaults
# The camera needs a configuration; without one, store the configuration program's defaults.
build/tools/config-defaults/brantis-config-defaults --if-missing
export BRANTIS_SIM_SCENE=${BRANTIS_SIM_SCENE:-sky}
# Free of the wall clock, so a busy machine cannot overflow the FIFO; set it to 1 for real time.
export BRANTIS_SIM_TIME_FACTOR=${BRANTIS_SIM_TIME_FACTOR:-0}
build/tools/capture/brantis-capture -n 3 -e "1 s" --object "sky" --preview -o frames "$@"
