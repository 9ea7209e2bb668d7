#!/bin/sh
# In a real X server, on the FUSE file system of the tests: while a read for the page waits (the
# bytes of held.bin from 512 KiB on wait until the test lets them go), the window answers. Exposed,
# it shows the last page again with "Reading..." (the headless frame of the same wait); Esc gives
# the read up and F9's picture is the page as it was with "Read cancelled"; the close box (Alt+F4)
# and SIGTERM end the program while the read still waits.
# Usage: x11_stalled_reads.sh QUILLARK_BINARY. Exit 0 pass, 1 fail, 77 skipped (no Xvfb or FUSE here).
set -u
quillark=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
. "$(dirname "$0")/window_common.sh"
. "$(dirname "$0")/failing_fs_common.sh"
start_window_test x11s Xvfb openbox xdotool xwininfo xwd cmp
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null; done
    unmount_failing_fs
    rm -rf "$work"
}
mount_failing_fs
held="$work/mount/held.bin"
same_picture="$(dirname "$0")/../support/same_picture.py"

# The headless frames of the same waits: "Reading..." over the HEX page (the window closed during
# the wait), and the page with "Read cancelled" (Esc during the wait).
rm -f "$work/control/release"
start_held --headless --keys "F6 End Wait:300 Close" --shot "$work/reading.bmp" "$held"
wait_held_end "the headless Close"
[ "$status" = 0 ] || fail "the headless Close ended with $status"
start_held --headless --keys "F6 End Wait:300 Esc" --shot "$work/cancelled.bmp" "$held"
wait_held_end "the headless Esc"
[ "$status" = 0 ] || fail "the headless Esc ended with $status"

start_xvfb 1024x768 93
openbox >"$work/openbox.log" 2>&1 &
pids="$pids $!"
sleep 1
mkdir "$work/shots"

press() {  # a key to the viewer's window, with the focus on it
    xdotool windowactivate --sync "$window" 2>/dev/null
    xdotool key "$1"
}
run_in_shots() { cd "$work/shots" && ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" exec "$quillark" "$@"; }

# 1. The page's read waits: an expose shows the frame again, with "Reading..."; Esc gives the read up.
start_and_find_window run_in_shots --scale 1 "$held"
press F6
sleep 0.3
press End
sleep 0.6
xdotool windowunmap --sync "$window"
xdotool windowmap --sync "$window"
sleep 0.5
xwd -id "$window" -silent >"$work/reading.xwd" || fail "xwd could not take the window's picture"
"$python" "$same_picture" "$work/reading.xwd" "$work/reading.bmp" ||
    fail "the exposed window during the wait is not the headless frame with Reading..."
press Escape
sleep 0.3
press F9
i=0
while [ -z "$(ls "$work/shots" | grep '^IMG.*\.bmp$')" ]; do
    i=$((i + 1)); [ $i -gt 50 ] && fail "F9 wrote no picture after Esc"; sleep 0.1
done
sleep 0.3
cmp -s "$work/shots/$(ls "$work/shots" | grep '^IMG.*\.bmp$' | head -n 1)" "$work/cancelled.bmp" ||
    fail "after Esc, F9's picture is not the page as it was with Read cancelled"

# 2. The close box while the read waits ends the program.
press End
sleep 0.6
press alt+F4 2>/dev/null
wait_held_end "Alt+F4"
[ "$status" = 0 ] || fail "Alt+F4 during the wait: exit status $status"

# 3. SIGTERM while the read waits ends the program, as a shell reports the signal.
start_and_find_window run_in_shots --scale 1 "$held"
pids="$pids $viewer_pid"
press End
sleep 0.6
kill -TERM "$viewer_pid"
wait_held_end "SIGTERM"
[ "$status" = 143 ] || fail "SIGTERM during the wait: exit status $status"
echo "passed"
