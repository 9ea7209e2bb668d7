#!/bin/sh
# On a real file system that fails (a FUSE file system of the test's own, tests/support/failing_fs.py):
# a file whose reads of 8,192..12,287 fail with EIO is still a text, its unreadable bytes show as ?
# digits and 0xB1 cells with "Read error at 0x02000: Input/output error", statistics count them
# apart, find stops at them, a copy and the inspector's fields never take them for values, --diff
# is in trouble over them, and every such run exits 1; a file whose reads take 50 ms each is
# shown as it is; a file whose reads wait is shown once they are let go; a stream whose read never
# returns holds neither the opening of another file into its view nor the program's end; a read for
# a page that waits is given up by Esc (the page stays, "Read cancelled"), and neither the Close of
# the window nor SIGTERM waits for it; nor for a read of a whole-file pass or of an opening, whose
# progress and Esc go on while it waits.
# Usage: failing_fs_end_to_end.sh QUILLARK_BINARY. Exit 0 pass, 1 fail, 77 skipped (no /dev/fuse,
# fusermount or python3-fusepy here).
set -u
quillark=$1
. "$(dirname "$0")/failing_fs_common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/quillark-fuse-XXXXXX")
cleanup() {
    unmount_failing_fs
    rm -rf "$work"
}
trap cleanup EXIT
mount_failing_fs
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# run NAME EXPECTED_STATUS FILE KEYS: the --print output into $work/NAME.out
run() {
    "$quillark" --headless --print --keys "$4" "$work/mount/$3" >"$work/$1.out" 2>"$work/$1.err"
    status=$?
    [ "$status" = "$2" ] || fail "$1: exit status $status, expected $2"
}
expect_lines() {  # NAME FIRST_LINE COUNT: lines FIRST_LINE.. of the output equal the text on stdin
    sed -n "$2,$(($2 + $3 - 1))p" "$work/$1.out" >"$work/$1.got"
    cat >"$work/$1.want"
    cmp -s "$work/$1.got" "$work/$1.want" || fail "$1: lines $2.. are
$(cat "$work/$1.got")
expected
$(cat "$work/$1.want")"
}
b1=$(printf '\261')
q16="$b1$b1$b1$b1$b1$b1$b1$b1$b1$b1$b1$b1$b1$b1$b1$b1"

# 1. HEX over the unreadable range: the readable lines before and after it as they are.
run hex 1 eio.txt 'G 8 1 6 0 Enter F6'
expect_lines hex 1 6 <<EOF
Read error at 0x02000: Input/output error
POS   +00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F
01FE0: 31 0A 6C 69 6E 65 20 30 30 37 34 32 0A 6C 69 6E  1 line 00742 lin
01FF0: 65 20 30 30 37 34 33 0A 6C 69 6E 65 20 30 30 37  e 00743 line 007
02000: ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ??  $q16
02010: ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ??  $q16
EOF
run hex_after 1 eio.txt 'G 1 2 2 5 6 Enter F6'
expect_lines hex_after 4 3 <<EOF
02FF0: ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ??  $q16
03000: 69 6E 65 20 30 31 31 31 37 0A 6C 69 6E 65 20 30  ine 01117 line 0
03010: 31 31 31 38 0A 6C 69 6E 65 20 30 31 31 31 39 0A  1118 line 01119
EOF

# 2. TEXT: still a text (T), the unreadable bytes grey 0xB1 cells on their lines.
run text 1 eio.txt 'G 8 1 6 2 Enter'
head -1 "$work/text.out" | grep -q '^Read error at 0x02000: Input/output error$' || fail "text: status $(head -1 "$work/text.out")"
run text_status 1 eio.txt ''  # the classification met the read error
head -1 "$work/text_status.out" | grep -q '  T$' || fail "text: not a text: $(head -1 "$work/text_status.out")"
sed -n 4p "$work/text.out" | grep -q "^line 007$b1$b1$b1" || fail "text: line 4 is $(sed -n 4p "$work/text.out")"

# 3. Statistics: the unreadable bytes counted apart; the run met a read error.
run stats 1 eio.txt 'S'
grep -q '^Unreadable: 4096 bytes (first at 0x02000)$' "$work/stats.out" || fail "stats: $(cat "$work/stats.out")"

# 4. Find stops at the unreadable range before a match behind it; the page stays at the start.
run find 1 eio.txt 'F l i n e Space 0 1 5 0 0 Enter N'
expect_lines find 1 3 <<EOF
Read error at 0x02000: Input/output error
line 00000
line 00001
EOF

# 4b. A copy over the unreadable range copies nothing and says why; the inspector's fields that
# would read it say "unreadable"; --diff of the file against itself cannot tell, and is in trouble.
"$quillark" --headless --keys 'F6 G 1 F F E Enter Y Type:4 Enter' --print --clipboard "$work/copied" \
    "$work/mount/eio.txt" >"$work/copy.out" 2>&1
status=$?
[ "$status" = 1 ] || fail "copy: exit status $status, expected 1"
head -1 "$work/copy.out" | grep -q '^Copy failed: Read error at 0x02000: Input/output error$' ||
    fail "copy: status $(head -1 "$work/copy.out")"
[ ! -s "$work/copied" ] || fail "copy: copied $(cat "$work/copied")"
run inspect 1 eio.txt 'F6 G 1 F F E Enter I'
grep -q '^int32         LE unreadable                    BE unreadable$' "$work/inspect.out" ||
    fail "inspect: $(grep '^int' "$work/inspect.out")"
"$quillark" --diff "$work/mount/eio.txt" "$work/mount/eio.txt" >"$work/diff.out" 2>"$work/diff.err"
status=$?
[ "$status" = 2 ] || fail "diff: exit status $status, expected 2"
[ "$(cat "$work/diff.err")" = "quillark: cannot read $work/mount/eio.txt: Input/output error" ] ||
    fail "diff: said $(cat "$work/diff.err")"

# 5. Reads of 50 ms each: the page as it is.
run slow 0 slow.txt 'G 1 2 2 0 0 Enter'
expect_lines slow 2 2 <<EOF
ine 01109
line 01110
EOF

# 6. Reads that wait: the program waits for them and shows the page once they are let go.
( sleep 1; touch "$work/control/release" ) &
run blocked 0 blocked.txt ''
expect_lines blocked 2 2 <<EOF
line 00000
line 00001
EOF

# 7. A stream whose read never returns (a file whose size reads as 0, read as a stream): F3 opens
# another file into its view, and the program ends, without waiting for the read. (A thread held in
# a FUSE read can only be reaped once the read returns: the program's end is its main thread's.)
rm -f "$work/control/release"
start_held --headless --print --keys "NoDialog F3 Type:$work/mount/slow.txt Enter" "$work/mount/stalled" \
    >"$work/stalled.out" 2>"$work/stalled.err"
wait_held_end stalled
[ "$status" = 0 ] || fail "stalled: exit status $status"
expect_lines stalled 1 2 <<EOF
1 TEXT  00000/10000  0  T
line 00000
EOF

# 8. A read for a page that waits (held.bin's bytes from 512 KiB on): Esc gives it up and the page
# stays as it was, with "Read cancelled"; the Close of the window and SIGTERM end the program while
# the read still waits. (The thread held in the read is reaped once it is let go; the program's end
# is its main thread's, as in 7.)
rm -f "$work/control/release"
# held NAME KEYS [SIGNAL]: the keys over held.bin, SIGNAL sent 0.5 s after the start.
held() {
    start_held --headless --print --keys "$2" "$work/mount/held.bin" >"$work/$1.out" 2>"$work/$1.err"
    if [ -n "${3:-}" ]; then
        sleep 0.5
        kill -"$3" "$viewer_pid"
    fi
    wait_held_end "$1"
}
held held_esc 'F6 End Wait:300 Esc'
[ "$status" = 0 ] || fail "held_esc: exit status $status"
cut -c1-54 "$work/held_esc.out" >"$work/held_esc_cut.out"
expect_lines held_esc_cut 1 3 <<EOF
Read cancelled
POS   +00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F
00000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F
EOF
held held_close 'F6 End Wait:300 Close'
[ "$status" = 0 ] || fail "held_close: exit status $status"
head -1 "$work/held_close.out" | grep -q '^Reading\.\.\.$' || fail "held_close: status $(head -1 "$work/held_close.out")"
held held_term 'F6 End' TERM
[ "$status" = 143 ] || fail "held_term: exit status $status, expected 143"

# 9. A whole-file pass whose read waits keeps its progress: Esc cancels the statistics of held.bin
# and the page stays; the Close during a find and SIGTERM during the statistics end the program; an
# opening whose first read waits (blocked.txt) is cancelled by Esc, and "No file" stays.
"$quillark" --headless --print "$work/mount/held.bin" >"$work/pass_none.out" 2>&1  # its start only
held pass_esc 'S Wait:300 Esc'
[ "$status" = 0 ] || fail "pass_esc: exit status $status"
head -1 "$work/pass_esc.out" | grep -q '^Read cancelled$' || fail "pass_esc: status $(head -1 "$work/pass_esc.out")"
[ "$(sed 1d "$work/pass_esc.out")" = "$(sed 1d "$work/pass_none.out")" ] || fail "pass_esc: the page is not the file's start"
held pass_close 'F Type:zzz Enter N Wait:300 Close'
[ "$status" = 0 ] || fail "pass_close: exit status $status"
head -1 "$work/pass_close.out" | grep -q '^Searching [0-9]*%$' || fail "pass_close: status $(head -1 "$work/pass_close.out")"
held pass_term 'S' TERM
[ "$status" = 143 ] || fail "pass_term: exit status $status, expected 143"
start_held --headless --print --keys 'Wait:300 Esc' "$work/mount/blocked.txt" >"$work/open_esc.out" 2>"$work/open_esc.err"
wait_held_end open_esc
[ "$status" = 0 ] || fail "open_esc: exit status $status"
head -1 "$work/open_esc.out" | grep -q '/10000 ' && fail "open_esc: opened: $(head -1 "$work/open_esc.out")"
grep -q '^line 00000$' "$work/open_esc.out" && fail "open_esc: shows the file: $(head -3 "$work/open_esc.out")"
"$quillark" --headless --print --keys '' >"$work/no_file.out" 2>/dev/null
[ "$(sed 1d "$work/open_esc.out")" = "$(sed 1d "$work/no_file.out")" ] || fail "open_esc: the page is not that of no file"

[ "$failures" = 0 ] || exit 1
echo "passed"
