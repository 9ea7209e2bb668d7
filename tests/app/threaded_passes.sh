#!/bin/sh
# The passes that run on threads, through the program as a user runs it: find, the statistics and
# compare over two files of 32 MiB, and 200 MB through a pipe, which a reader thread copies while
# the passes run. Built with ThreadSanitizer, a report ends the program with status 66.
# Usage: threaded_passes.sh QUILLARK_BINARY. Exit 0 pass, 1 fail.
set -u
quillark=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/quillark-threads-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
fail() {
    echo "FAIL: $*"
    exit 1
}
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}"

# Two texts of 32 MiB that differ in their last line, with a needle near the end of each.
i=0
while [ $i -lt 4096 ]; do
    printf 'line %05d of the words that fill a text of thirty-two mebibytes, the same in both files ......\n' $i
    i=$((i + 1))
done >"$work/block"
: >"$work/a.txt"
i=0
while [ $i -lt 85 ]; do cat "$work/block" >>"$work/a.txt"; i=$((i + 1)); done
cp "$work/a.txt" "$work/b.txt"
printf 'needle in a\n' >>"$work/a.txt"
printf 'needle in b\n' >>"$work/b.txt"

run() {  # $1: what, then the arguments
    what=$1
    shift
    out=$("$quillark" --headless --print "$@" 2>&1)
    code=$?
    [ $code -eq 0 ] || fail "$what: exit status $code: $(printf '%s\n' "$out" | head -n 40)"
    printf '%s\n' "$out"
}

run "find" --keys "F Type:needle Enter N Shift+N" "$work/a.txt" | grep -qx 'needle in a' || fail "find: no match shown"
run "statistics" --keys "S" "$work/a.txt" | grep -q '^Lines: ' || fail "statistics: no line count"
run "compare" --keys "C N Shift+N N" "$work/a.txt" "$work/b.txt" | grep -q '^POS   +00 01' || fail "compare: no page"
cat "$work/a.txt" | run "a text through a pipe" --keys "F Type:needle Enter Wait:input S" - >/dev/null || exit 1
head -c 200000000 /dev/urandom | run "200 MB through a pipe" --keys "F Type:zz Enter S Wait:input End S" - >/dev/null ||
    exit 1
echo "PASS"
