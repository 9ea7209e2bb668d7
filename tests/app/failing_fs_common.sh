# Shared by the tests on the FUSE file system of the tests (tests/support/failing_fs.py): mounts it
# under the folder $work (made here when it is not set) in $work/mount, its control folder
# $work/control, and unmounts it at the end. Skips the test (exit 77) where /dev/fuse, fusermount
# or python3-fusepy is missing, or FUSE cannot be mounted. Sourced after $quillark is set; a test
# that has an exit trap of its own calls unmount_failing_fs from it.
python=/usr/bin/python3
mount_failing_fs() {
    if [ ! -e /dev/fuse ]; then
        echo "skipped: /dev/fuse is missing, no FUSE file system can be mounted here"
        exit 77
    fi
    unmount=$(command -v fusermount3 || command -v fusermount || true)
    if [ -z "$unmount" ] || ! "$python" -c 'import fusepy' 2>/dev/null; then
        echo "skipped: fusermount or python3-fusepy is missing"
        exit 77
    fi
    [ -n "${work:-}" ] || work=$(mktemp -d "${TMPDIR:-/tmp}/quillark-fuse-XXXXXX")
    mkdir "$work/mount" "$work/control"
    "$python" "$(dirname "$0")/../support/failing_fs.py" "$work/mount" "$work/control" >"$work/fs.log" 2>&1 &
    fs=$!
    for _ in $(seq 100); do
        [ -e "$work/control/ready" ] && [ -e "$work/mount/eio.txt" ] && break
        sleep 0.1
    done
    if [ ! -e "$work/mount/eio.txt" ]; then
        if grep -qi 'permission\|fuse: device not found\|operation not permitted' "$work/fs.log"; then
            echo "skipped: FUSE cannot be mounted here: $(head -c 200 "$work/fs.log")"
            unmount_failing_fs
            exit 77
        fi
        echo "FAIL: the test file system did not come up: $(cat "$work/fs.log")"
        unmount_failing_fs
        exit 1
    fi
}
unmount_failing_fs() {
    [ -n "${fs:-}" ] || return 0
    touch "$work/control/release"
    # A viewer let go a moment ago may still hold the file system: a few tries, then a lazy unmount.
    for _ in 1 2 3 4 5; do
        "$unmount" -u "$work/mount" 2>/dev/null && break
        sleep 0.2
    done
    mountpoint -q "$work/mount" 2>/dev/null && "$unmount" -uz "$work/mount" 2>/dev/null
    wait "$fs" 2>/dev/null
    fs=""
}
# A viewer whose reads wait: start_held runs it in the background with the arguments given
# ($viewer_pid); wait_held_end waits up to 5 s for its main thread to end while the reads still wait
# (a thread held in a FUSE read is reaped only once the read returns, so the program's end is its
# main thread's), then lets the reads go and sets $status to the exit status. Under the leak
# checker, which cannot stop a thread held in the kernel, the leak check is off for these runs.
start_held() {
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$quillark" "$@" &
    viewer_pid=$!
}
wait_held_end() {  # $1: what is waited for, for the message
    ended=""
    for _ in $(seq 50); do
        state=$(awk '/^State:/ {print $2}' "/proc/$viewer_pid/status" 2>/dev/null)
        if [ -z "$state" ] || [ "$state" = Z ]; then
            ended=yes
            break
        fi
        sleep 0.1
    done
    [ -n "$ended" ] || fail "$1: the program did not end while a read waited"
    touch "$work/control/release"
    wait "$viewer_pid"
    status=$?
    rm -f "$work/control/release"
}
