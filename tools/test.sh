#!/bin/sh
# Installs what is missing, builds Quillark and all its tests, and runs them. Fails when any test fails.
set -e
cd "$(dirname "$0")/.."
sh tools/deps.sh cmake g++ make pkg-config libsdl2-dev libgtest-dev \
    xvfb xdotool x11-utils x11-apps openbox
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
