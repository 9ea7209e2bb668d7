#!/bin/sh
# Installs what is missing, builds Quillark and runs it on the given file (or the help page).
set -e
cd "$(dirname "$0")/.."
sh tools/deps.sh cmake g++ make pkg-config libsdl2-dev libpcre2-dev zlib1g-dev liblzma-dev libzstd-dev libbz2-dev liblz4-dev unifont
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUILLARK_TESTS=OFF >/dev/null
cmake --build build --target quillark -j"$(nproc)" >/dev/null
exec build/quillark "$@"
