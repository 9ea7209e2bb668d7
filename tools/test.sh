#!/bin/sh
# Installs what is missing, builds Quillark and all its tests and runs them: once as built normally,
# once with AddressSanitizer and UndefinedBehaviorSanitizer, the content, view and app tests once more with
# ThreadSanitizer, a link-time optimised build, and the fuzz targets for a minute in all
# (FUZZ_SECONDS=N to change it, 0 to leave it out). Fails when any test fails or the fuzzing finds
# anything.
set -e
cd "$(dirname "$0")/.."
sh tools/deps.sh cmake g++ make pkg-config libsdl2-dev libpcre2-dev libgtest-dev libbenchmark-dev \
    zlib1g-dev liblzma-dev libzstd-dev libbz2-dev liblz4-dev gzip xz-utils zstd bzip2 lz4 \
    xvfb xdotool x11-utils x11-apps x11-xkb-utils openbox clang libclang-rt-14-dev \
    mandoc bsdextrautils desktop-file-utils appstream lintian dpkg-dev weston libdecor-0-plugin-1-cairo unifont \
    python3 xclip fuse3 python3-fusepy
jobs=$(nproc)

echo "== Build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== Build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
# The tests in a real window server and of the installed files run in the normal build only: the
# desktop libraries a window loads (D-Bus among them) keep memory the leak checker reports.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLARK_SANITIZE=ON -DQUILLARK_BENCH=OFF >/dev/null
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -E 'x11_end_to_end|x11_window_faults|wayland_end_to_end|install_files|debian_package'

echo "== ThreadSanitizer: the content, view and app tests, the program's threaded passes over large files and a pipe, and its reads on a failing file system"
# Without address-space randomisation: some kernels' randomisation leaves no room for the sanitizer's
# shadow memory.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLARK_TSAN=ON -DQUILLARK_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$jobs"
# Left out: a hundred thousand random keys (the same code the threaded passes' script runs, at a
# fiftieth of the speed), the copy's limit of half the free space, whose figure comes out otherwise
# under the sanitizer, and the tests of Esc (or other keys) during a long pass (aligning, counting,
# searching), whose keys are timed against the first progress frame at 100 ms, which the sanitizer's
# slowness moves when the tests run side by side (each passes alone; all run in the two builds above).
TSAN_OPTIONS=halt_on_error=1:exitcode=66 setarch "$(uname -m)" -R \
    ctest --test-dir build-tsan --output-on-failure -j"$jobs" \
    -E 'Faults.AHundredThousandRandomKeys|StandardInput.TheCopyStopsAtHalfTheFreeSpaceOfItsFolder|EscDuring|EscCancelsALong|ACancelledCount|KeysPressedDuringALongPass'

echo "== Build with link-time optimisation (a type defined two ways fails the link)"
cmake -S . -B build-lto -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLARK_LTO=ON -DQUILLARK_TESTS=OFF -DQUILLARK_BENCH=OFF >/dev/null
cmake --build build-lto -j"$jobs" --target quillark

seconds=${FUZZ_SECONDS:-60}
if [ "$seconds" -gt 0 ]; then
    echo "== Fuzz every target for its share of $seconds s"
    sh tools/fuzz.sh --share "$seconds"
fi
echo "== All tests passed"
