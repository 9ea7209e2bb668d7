#!/bin/sh
# The whole benchmark table: each figure of Quillark beside its yardstick, timed in turn in one run
# (the median of several pairs, and the median of the pairs' ratios), and the peak memory of each.
# Makes its own input files in a temporary folder (about 8 GiB of address space, 6 GiB on disk).
# Usage: sh bench/run.sh [--workers N] [RUNS]   (from the repository's root; builds what it needs)
# --workers N (or QUILLARK_BENCH_WORKERS=N) runs Quillark on the first N processors only, so that its
# whole-file passes use N workers (1: the one-core pass); without it they use every processor.
set -e
cd "$(dirname "$0")/.."
workers=${QUILLARK_BENCH_WORKERS:-}
while [ $# -gt 0 ]; do
    case "$1" in
    --workers) workers=$2; shift 2 ;;
    --workers=*) workers=${1#--workers=}; shift ;;
    *) break ;;
    esac
done
runs=${1:-5}
processors=$(nproc)
pin=""
if [ -n "$workers" ]; then
    case "$workers" in *[!0-9]* | 0) echo "--workers takes a number from 1 to $processors" >&2; exit 2 ;; esac
    [ "$workers" -le "$processors" ] || { echo "--workers $workers: this machine has $processors processors" >&2; exit 2; }
    pin="taskset -c 0-$((workers - 1))"
fi
sh tools/deps.sh cmake g++ make pkg-config libsdl2-dev libpcre2-dev ripgrep zlib1g-dev liblzma-dev libzstd-dev libbz2-dev liblz4-dev libbenchmark-dev xxd gzip xz-utils zstd bzip2 lz4
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUILLARK_TESTS=OFF -DQUILLARK_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)" >/dev/null
qbin=build-bench/quillark
q="$pin $qbin"
compare="build-bench/bench/quillark_compare --runs $runs"

work=$(mktemp -d "${TMPDIR:-/tmp}/quillark-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

echo "Making the input files in $work ..."
# 1 GiB of words and lines.
perl -e 'my @w = qw(the quick brown fox jumps over a lazy dog file viewer bytes page line word);
         my $line = ""; my $out = ""; my $n = 0; srand(7);
         while ($n < 1 << 30) { my $l = join(" ", map { $w[int(rand(@w))] } 1 .. (3 + int(rand(12)))) . "\n";
           $out .= $l; if (length($out) >= 1 << 20) { $n += length($out); print $out; $out = ""; } }' \
    | head -c 1073741824 >"$work/text.txt"
# 1 GiB of random bytes without 0xFF (so that FF FF FF FF is absent); it has a byte 0 early on and
# classifies as binary at once.
head -c 1200000000 /dev/urandom | tr -d '\377' | head -c 1073741824 >"$work/binary.bin"
# A sparse file of 5 GiB with a marker past 4 GiB.
truncate -s 5G "$work/sparse.bin"
printf 'MARKER' | dd of="$work/sparse.bin" bs=1 seek=4294970000 conv=notrunc 2>/dev/null
# One line of 1 GiB, no line feed.
head -c 1073741824 /dev/zero | tr '\0' 'a' >"$work/oneline.txt"
# The binary file again with its last byte changed (the file holds no 0xFF), for the next difference.
cp "$work/binary.bin" "$work/binary-last.bin"
printf '\377' | dd of="$work/binary-last.bin" bs=1 seek=1073741823 conv=notrunc 2>/dev/null
# The text with zebra at the start of every 20th line, a million times.
perl -pe 's/^/zebra / if $. % 20 == 0 && $n++ < 1000000' "$work/text.txt" | head -c 1073741824 >"$work/counted.txt"
# For --diff: a copy of the binary file (the yardstick compares two identical files), the binary file
# with 200 planted edits and an inserted block of 16 MiB, and with every byte of a 1 MiB stretch changed.
cp "$work/binary.bin" "$work/binary-copy.bin"
perl bench/plant_edits.pl "$work/binary.bin" >"$work/binary-edited.bin"
perl bench/plant_edits.pl "$work/binary.bin" stretch >"$work/binary-stretch.bin"
# A small file.
printf 'Hello, World!\n' >"$work/small.txt"
# A page of Chinese text, whose first frame reads the installed Unifont; a data folder without it.
perl -CS -e 'for my $l (0 .. 99) { print join("", map { chr(0x4E00 + ($l * 131 + $_ * 17) % 0x5000) } 0 .. 59), "\n" }' \
    >"$work/chinese.txt"
mkdir -p "$work/no-unifont"
for f in text.txt counted.txt binary.bin binary-last.bin oneline.txt binary-copy.bin binary-edited.bin binary-stretch.bin; do
    cat "$work/$f" >/dev/null
done

keys400=$(perl -e 'print join(" ", ("Shift+PgDn") x 200, ("Shift+PgUp") x 200)')
absent=$(printf '\377\377\377\377\377')

echo
echo "One frame of a full 640 x 480 page, and of a comparison whose panes differ in every byte, beside one clear:"
echo "(medians of $runs repetitions each, the clear's and the frames' interleaved in the same run)"
TMPDIR="$work" build-bench/bench/quillark_bench --benchmark_format=csv --benchmark_repetitions="$runs" \
    --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true 2>/dev/null | awk -F, '
    /^"clearCanvas_median"/ { clear = $4 }
    /^"frame\/[0-9]\/[0-9]_median"/ { gsub(/"/, "", $0); split($0, f, ","); label[++n] = f[8]; t[n] = f[4] }
    /^"addedFrame\/[0-9]_median"/ { gsub(/"/, "", $0); split($0, f, ","); label[++n] = "Unifont " f[8]; t[n] = f[4] }
    /^"comparisonFrame\/[0-9]\/[0-9]_median"/ { gsub(/"/, "", $0); split($0, f, ","); label[++n] = "both panes " f[8]; t[n] = f[4] }
    /^"alignedFrame\/[0-9]\/[0-9]_median"/ { gsub(/"/, "", $0); split($0, f, ","); label[++n] = "aligned panes " f[8]; t[n] = f[4] }
    /^"markedFrame\/0_median"/ { shifted = $4 }
    /^"markedFrame\/1_median"/ { unshifted = $4 }
    /^"markedFrame\/2_median"/ { hexMarked = $4 }
    /^"lineJump_median"/ { jump = $4 }
    END { printf "%-22s %12s %8s\n", "mode and font", "frame (ns)", "ratio";
          printf "%-22s %12.0f %8s\n", "clear", clear, "1.00";
          for (i = 1; i <= n; i++) printf "%-22s %12.0f %8.2f\n", label[i], t[i], t[i] / clear;
          printf "search marks, 60 lines of 100,000 bytes, shifted to their ends: %.2f ms, unshifted %.2f ms, ratio %.2f\n",
                 shifted / 1e6, unshifted / 1e6, shifted / unshifted;
          printf "search marks, HEX 8x8 page with a byte marked on most cells: %.0f ns, ratio to clear %.2f\n",
                 hexMarked, hexMarked / clear;
          printf "go to line, a later jump in an indexed text (look-up, count within a step, the page line): %.0f us\n",
                 jump }'

echo
echo "One frame of a 1920 x 1080 page with search marks, and a resize of every view with its frame, beside one clear of that canvas:"
TMPDIR="$work" build-bench/bench/quillark_bench --benchmark_format=csv --benchmark_repetitions="$runs" \
    --benchmark_filter='clearLargeCanvas|largeMarkedFrame|resizedFrame' \
    --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true 2>/dev/null | awk -F, '
    /^"clearLargeCanvas_median"/ { clear = $4 }
    /^"largeMarkedFrame\/[0-9]\/[0-9]_median"/ { gsub(/"/, "", $0); split($0, f, ","); label[++n] = f[8]; t[n] = f[4] }
    /^"resizedFrame_median"/ { resized = $4 }
    END { printf "%-22s %12s %8s\n", "mode and font", "frame (ns)", "ratio";
          printf "%-22s %12.0f %8s\n", "clear", clear, "1.00";
          for (i = 1; i <= n; i++) printf "%-22s %12.0f %8.2f\n", label[i], t[i], t[i] / clear;
          printf "resize of seven views and the HEX frame with marks: %.0f ns, ratio to clear %.2f\n",
                 resized, resized / clear }'

echo
echo "$processors processors; Quillark's whole-file passes on ${workers:-all $processors} of them (the yardsticks on any)"
printf "%-48s %11s %11s %9s %12s %12s\n" "figure" "quillark" "yardstick" "ratio" "peak" "peer peak"
$compare --label "open 1 GiB text, exit (vs cat)" -- $q --headless "$work/text.txt" ::: cat "$work/text.txt"
$compare --label "open 1 GiB binary, exit (vs cat)" -- $q --headless "$work/binary.bin" ::: cat "$work/binary.bin"
$compare --label "open + statistics, 1 GiB text (vs wc -l)" -- $q --headless --keys S "$work/text.txt" ::: env LC_ALL=C wc -l "$work/text.txt"
$compare --label "open + statistics, 1 GiB text (vs wc -lw)" -- $q --headless --keys S "$work/text.txt" ::: env LC_ALL=C wc -lw "$work/text.txt"
$compare --label "open + statistics, 1 GiB binary (vs cat)" -- $q --headless --keys S "$work/binary.bin" ::: cat "$work/binary.bin"
$compare --per 400 --label "400 x Shift+PgDn/PgUp, TEXT (vs no keys)" -- $q --headless --keys "$keys400" "$work/text.txt" ::: $q --headless "$work/text.txt"
$compare --label "End Up, one line of 1 GiB (vs cat)" -- $q --headless --keys "End Up" "$work/oneline.txt" ::: cat "$work/oneline.txt"
$compare --label "find absent 5 bytes, 1 GiB (vs grep -c -F)" -- $q --headless --keys "F6 F Type:FF Space Type:FF Space Type:FF Space Type:FF Space Type:FF Enter N" "$work/binary.bin" ::: sh -c 'LC_ALL=C grep -c -F "$1" "$2"; exit 0' grep "$absent" "$work/binary.bin"
$compare --label "find absent FF ?? FF FF, 1 GiB (vs exact FF FF FF FF)" -- $q --headless --keys "F6 F Type:FF Space Type:?? Space Type:FF Space Type:FF Enter N" "$work/binary.bin" ::: $q --headless --keys "F6 F Type:FF Space Type:FF Space Type:FF Space Type:FF Enter N" "$work/binary.bin"
$compare --label "find absent zebra any case, 1 GiB (vs exact zebra)" -- $q --headless --keys "F Type:zebra Tab Enter N" "$work/binary.bin" ::: $q --headless --keys "F Type:zebra Enter N" "$work/binary.bin"
# Regular expressions absent from the text, with a literal and without; a string found about a
# million times counted (N, then "Match K of M"); a go to line the first time, the line feeds counted.
$compare --label "regex ERROR [0-9]+ timeout, 1 GiB (vs grep -c -E)" -- $q --headless --keys "F Tab Tab Type:ERROR Space Type:[0-9]+ Space Type:timeout Enter N" "$work/text.txt" ::: sh -c 'LC_ALL=C grep -c -E "$1" "$2"; exit 0' grep "ERROR [0-9]+ timeout" "$work/text.txt"
$compare --label "regex ERROR [0-9]+ timeout, 1 GiB (vs rg -c)" -- $q --headless --keys "F Tab Tab Type:ERROR Space Type:[0-9]+ Space Type:timeout Enter N" "$work/text.txt" ::: sh -c 'rg -c "$1" "$2"; exit 0' rg "ERROR [0-9]+ timeout" "$work/text.txt"
$compare --label "regex [A-Z]{12}, 1 GiB (vs rg -c)" -- $q --headless --keys "F Tab Tab Type:[A-Z]{12} Enter N" "$work/text.txt" ::: sh -c 'rg -c "$1" "$2"; exit 0' rg "[A-Z]{12}" "$work/text.txt"
$compare --label "count zebra, $(LC_ALL=C grep -o -F zebra "$work/counted.txt" | wc -l) times (vs grep -o -F | wc -l)" -- $q --headless --keys "F Type:zebra Enter N" "$work/counted.txt" ::: sh -c 'LC_ALL=C grep -o -F "$1" "$2" | wc -l' grep zebra "$work/counted.txt"
$compare --label "go to line 10,000,000, 1 GiB (vs wc -l)" -- $q --headless --keys "L Type:10000000 Enter" "$work/text.txt" ::: env LC_ALL=C wc -l "$work/text.txt"
$compare --label "next difference, 1 GiB, last byte (vs cmp)" -- $q --headless --keys "C N" "$work/binary.bin" "$work/binary-last.bin" ::: sh -c 'cmp "$1" "$2" >/dev/null; exit 0' cmp "$work/binary.bin" "$work/binary-last.bin"
# --diff exits with 1 when the files differ, which is its success here.
$compare --label "--diff, 1 GiB, 200 edits + 16 MiB (vs cmp equal)" -- sh -c '"$@" >/dev/null; [ $? -eq 1 ]' sh $q --diff "$work/binary.bin" "$work/binary-edited.bin" ::: cmp "$work/binary.bin" "$work/binary-copy.bin"
$compare --label "--diff, 1 GiB, 1 MiB all changed (vs cmp equal)" -- sh -c '"$@" >/dev/null; [ $? -eq 1 ]' sh $q --diff "$work/binary.bin" "$work/binary-stretch.bin" ::: cmp "$work/binary.bin" "$work/binary-copy.bin"
$compare --label "sparse 5 GiB: HEX, go to 4 GiB, find, N (vs xxd)" -- $q --headless --keys "F6 G Type:100000000 Enter F Type:4D Space Type:41 Enter N" "$work/sparse.bin" ::: xxd -l 16 "$work/sparse.bin"
$compare --label "start to exit, small file (vs xxd -l 16)" -- $q --headless "$work/small.txt" ::: xxd -l 16 "$work/small.txt"
$compare --per 1 --label "Chinese page, Unifont read (vs without it)" -- $q --headless --keys Equals "$work/chinese.txt" ::: env XDG_DATA_DIRS="$work/no-unifont" $q --headless --keys Equals "$work/chinese.txt"
# Standard input: the copy goes to the same folder as the yardstick's file.
$compare --label "1 GiB through a pipe to its end (vs cat | cat >F)" -- \
    env TMPDIR="$work" sh -c 'cat "$1" | $2 "$3" --headless --keys "Wait:input End" -' sh "$work/text.txt" "$pin" "$qbin" ::: \
    sh -c 'cat "$1" | cat >"$2"' sh "$work/text.txt" "$work/piped.txt"
rm -f "$work/piped.txt"
# Compressed files decoded to their end, beside the format's own tool into /dev/null: the text
# compressed by each tool at its default level (xz with -T0, which writes many blocks).
gzip -c "$work/text.txt" >"$work/text.gz"
xz -T0 -c "$work/text.txt" >"$work/text.xz"
zstd -q -c "$work/text.txt" >"$work/text.zst"
bzip2 -c "$work/text.txt" >"$work/text.bz2"
lz4 -q -c "$work/text.txt" >"$work/text.lz4"
for tool in "gz gzip" "xz xz -T0" "zst zstd" "bz2 bzip2" "lz4 lz4"; do
    set -- $tool
    ext=$1; shift
    $compare --label "decode 1 GiB text .$ext to its end (vs $* -dc)" -- \
        env TMPDIR="$work" $q --headless --keys "Wait:input End" "$work/text.$ext" ::: "$@" -dc "$work/text.$ext"
done
# The first page of each (open, one page, exit), beside its tool's first 64 KiB; and an xz file read
# from standard input, which is decoded as a stream on one thread, not by blocks.
for tool in "gz gzip" "xz xz" "zst zstd" "bz2 bzip2" "lz4 lz4"; do
    set -- $tool
    $compare --label "first page of 1 GiB text .$1 (vs $2 -dc | head -c 65536)" -- \
        env TMPDIR="$work" $q --headless --print "$work/text.$1" ::: \
        sh -c '$1 -dc "$2" | head -c 65536 >/dev/null' sh "$2" "$work/text.$1"
done
$compare --label "decode 1 GiB text .xz from standard input to its end (vs xz -T0 -dc)" -- \
    env TMPDIR="$work" sh -c '$1 $2 --headless --keys "Wait:input End" - <"$3"' sh "$pin" "$qbin" "$work/text.xz" ::: \
    xz -T0 -dc "$work/text.xz"
rm -f "$work"/text.gz "$work"/text.xz "$work"/text.zst "$work"/text.bz2 "$work"/text.lz4
echo
echo "Peak memory: the 'peak' column (the yardstick's beside it); quillark's must stay flat in the file's size."

# The processor time of a view that follows an unchanged file for 10 s (wake-ups every 200 ms),
# beside the same 10 s without following (bash's time: user and system seconds of the run).
echo
for keys in "T Wait:10000" "Wait:10000"; do
    cpu=$(bash -c 'TIMEFORMAT="%3U s user, %3S s system"; { time $1 "$2" --headless --keys "$3" "$4"; } 2>&1' \
        bash "$pin" "$qbin" "$keys" "$work/small.txt")
    printf "%-48s %s\n" "10 s idle, keys '$keys'" "$cpu"
done

# One present in a real window: under Xvfb when it is there.
if command -v Xvfb >/dev/null 2>&1; then
    n=88
    while [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    sleep 1
    DISPLAY=":$n" build-bench/bench/quillark_present_bench 300 || true
    kill "$xvfb"
else
    echo "one present in a real window: Xvfb is not installed (apt-get install xvfb)"
fi
