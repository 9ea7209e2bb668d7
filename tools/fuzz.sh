#!/bin/sh
# Fuzzing with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer (built with clang into
# build-fuzz/). Every target starts from its seeds (fuzz/seeds/TARGET), its minimized corpus
# (fuzz/corpus/TARGET) and the inputs it once failed on (fuzz/regressions/TARGET).
#
#   sh tools/fuzz.sh SECONDS          the long campaign: every target for SECONDS, one process per core
#                                     (FUZZ_JOBS, at most 12 unless told), the soak test of following
#                                     alongside for a minute (or SECONDS, if shorter); then each corpus
#                                     minimized into fuzz/corpus/TARGET and the figures printed
#   sh tools/fuzz.sh --share SECONDS  what the test command runs: the targets one after another, the
#                                     whole viewer a quarter of SECONDS, each unit target an equal
#                                     share of the rest
#
# Exits 1 when any target found anything (its inputs go to build-fuzz/findings/) or the soak failed.
set -e
cd "$(dirname "$0")/.."
units="page utf8 prompt marks command_line find align"
targets="viewer $units"
jobs=$(nproc)

share=0
if [ "$1" = "--share" ]; then
    share=1
    shift
fi
seconds=${1:-60}

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLARK_FUZZ=ON -DQUILLARK_SANITIZE=ON -DQUILLARK_TESTS=OFF -DQUILLARK_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_targets
findings=build-fuzz/findings
rm -rf "$findings" && mkdir -p "$findings"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The longest input each target takes: the viewer's file and script, a unit's fields and content.
maxLength() {
    if [ "$1" = viewer ]; then echo 8192; else echo 4096; fi
}

# fuzzTarget TARGET SECONDS CORPUS LOG [libFuzzer options]: one process of the target.
fuzzTarget() {
    target=$1 time=$2 corpus=$3 log=$4
    shift 4
    mkdir -p "$corpus"
    build-fuzz/fuzz/fuzz_"$target" -max_total_time="$time" -max_len="$(maxLength "$target")" -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$findings/$target-" "$@" "$corpus" \
        $(for d in fuzz/seeds/"$target" fuzz/corpus/"$target" fuzz/regressions/"$target"; do
              [ -d "$d" ] && echo "$d"; done) >"$log" 2>&1
}

if [ "$share" = 1 ]; then
    viewerTime=$((seconds / 4))
    [ "$viewerTime" -ge 1 ] || viewerTime=1
    unitTime=$(((seconds - viewerTime) / 6))
    [ "$unitTime" -ge 1 ] || unitTime=1
    rm -rf build-fuzz/share && mkdir -p build-fuzz/share
    failed=0
    for target in $targets; do
        time=$unitTime
        [ "$target" = viewer ] && time=$viewerTime
        log=build-fuzz/share/$target.log
        if fuzzTarget "$target" "$time" build-fuzz/share/"$target" "$log"; then
            echo "fuzz_$target: $(grep -h 'stat::number_of_executed_units' "$log" | sed 's/.*: *//') runs in $time s, no findings"
        else
            echo "fuzz_$target FOUND SOMETHING (input in $findings/):"
            tail -40 "$log"
            failed=1
        fi
    done
    exit "$failed"
fi

# The campaign. The soak test runs in the sanitized test build.
soakTime=60
[ "$seconds" -lt "$soakTime" ] && soakTime=$seconds
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLARK_SANITIZE=ON -DQUILLARK_BENCH=OFF >/dev/null
cmake --build build-sanitize -j"$jobs" --target app_tests
processes=${FUZZ_JOBS:-$jobs}
[ -n "$FUZZ_JOBS" ] || [ "$processes" -le 12 ] || processes=12
campaign=build-fuzz/campaign
rm -rf "$campaign" && mkdir -p "$campaign/logs"
echo "== Fuzzing $targets for $seconds s in $processes processes; the soak test for $soakTime s"
QUILLARK_SOAK_SECONDS=$soakTime build-sanitize/tests/app_tests --gtest_filter='FollowSoak.*' \
    >"$campaign/logs/soak.log" 2>&1 &
soak=$!
pids=""
k=0
while [ "$k" -lt "$processes" ]; do
    set -- $targets
    shift $((k % 7))
    target=$1
    fuzzTarget "$target" "$seconds" "$campaign/$target" "$campaign/logs/$target.$k.log" &
    pids="$pids $!"
    k=$((k + 1))
done
failed=0
for pid in $pids; do wait "$pid" || failed=1; done
wait "$soak" || { echo "the soak test of following failed:"; tail -30 "$campaign/logs/soak.log"; failed=1; }

# The corpus keeps an input for every edge reached, not for every count of its runs: a few hundred
# files a target.
echo "== Minimizing each corpus into fuzz/corpus/TARGET"
printf '%-14s %12s %8s %8s %8s\n' target runs edges corpus findings
for target in $targets; do
    rm -rf "$campaign/$target.min" && mkdir -p "$campaign/$target.min"
    build-fuzz/fuzz/fuzz_"$target" -merge=1 -use_counters=0 -max_len="$(maxLength "$target")" -timeout=10 "$campaign/$target.min" \
        $(for d in fuzz/corpus/"$target" "$campaign/$target"; do [ -d "$d" ] && echo "$d"; done) \
        >"$campaign/logs/$target.merge.log" 2>&1 || failed=1
    rm -rf fuzz/corpus/"$target" && mkdir -p fuzz/corpus/"$target"
    cp "$campaign/$target.min"/* fuzz/corpus/"$target"/ 2>/dev/null || true
    runs=$(cat "$campaign"/logs/"$target".*.log 2>/dev/null | grep 'stat::number_of_executed_units' |
           sed 's/.*: *//' | awk '{ s += $1 } END { print s + 0 }')
    edges=$(cat "$campaign"/logs/"$target".*.log 2>/dev/null | grep -o 'cov: [0-9]*' | awk '{ if ($2 > m) m = $2 } END { print m + 0 }')
    found=$(ls "$findings" 2>/dev/null | grep -c "^$target-" || true)
    printf '%-14s %12s %8s %8s %8s\n' "$target" "$runs" "$edges" "$(ls fuzz/corpus/"$target" | wc -l)" "$found"
done
total=$(cat "$campaign"/logs/*.[0-9]*.log | grep 'stat::number_of_executed_units' | sed 's/.*: *//' |
        awk '{ s += $1 } END { print s + 0 }')
echo "runs in all: $total; soak: $(grep -E 'OK|FAILED' "$campaign/logs/soak.log" | head -1)"
if [ -n "$(ls "$findings" 2>/dev/null)" ]; then
    echo "findings in $findings/:"
    ls "$findings"
    failed=1
fi
exit "$failed"
