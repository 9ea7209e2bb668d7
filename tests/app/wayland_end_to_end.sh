#!/bin/sh
# End to end under Wayland: the viewer runs as a native Wayland client of weston (nested in Xvfb
# through weston's X11 backend, which gives it a keyboard), takes real key presses through weston,
# and the picture F9 writes equals the headless run of the same keys; the window opens at the scale
# that the output's size suggests; Esc asks the exit question (shown by the X server when zenity is
# missing), whose No goes on; SIGTERM ends it with 143, as a shell reports the signal.
# Usage: wayland_end_to_end.sh QUILLARK_BINARY. Exit 0 pass, 1 fail, 77 skipped (no weston here).
set -u
quillark=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
. "$(dirname "$0")/window_common.sh"
start_window_test wayland Xvfb weston xdotool xwininfo cmp perl
fail() {
    echo "FAIL: $*"
    tail -n 20 "$work/weston.log" 2>/dev/null
    grep -v '@[0-9]' "$work/viewer.log" 2>/dev/null | tail -n 20
    exit 1
}
start_xvfb 2560x1440 87
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
weston --backend=x11-backend.so --socket=wayland-q --width=2560 --height=1440 --idle-time=0 \
    >"$work/weston.log" 2>&1 &
pids="$pids $!"
i=0
until [ -S "$work/runtime/wayland-q" ] && xwininfo -root -tree | grep -q 'Weston Compositor'; do
    i=$((i + 1)); [ $i -gt 100 ] && fail "weston did not start"; sleep 0.1
done
sleep 0.5

# The viewer as a Wayland client. Its protocol log shows when its first frame reached weston. Its
# PATH holds no zenity, whatever this machine has, so the exit question takes the same way each time.
mkdir "$work/real" "$work/no-programs"
(cd "$work/real" && PATH="$work/no-programs" SDL_VIDEODRIVER=wayland WAYLAND_DISPLAY=wayland-q \
    WAYLAND_DEBUG=client exec "$quillark" "$fixture") >"$work/viewer.log" 2>&1 &
viewer_pid=$!
pids="$pids $viewer_pid"
i=0
# The title comes with the first frame; a buffer attached after it shows that frame.
until sed -n '/xdg_toplevel@[0-9]*\.set_title("Quillark \[/,$p' "$work/viewer.log" |
    grep -q 'wl_surface@[0-9]*\.attach(wl_buffer'; do
    i=$((i + 1)); [ $i -gt 100 ] && fail "the viewer showed no frame with its title"; sleep 0.1
    kill -0 "$viewer_pid" 2>/dev/null || fail "the viewer ended at once"
done
# A native client: no X window of the viewer's (weston runs no X server of its own here).
xwininfo -root -tree | grep -q 'Quillark' && fail "the viewer opened an X window"
sleep 0.5

# Weston gives a new window the keyboard; its X window has the pointer over it. F9's picture equals
# the headless run of the same keys.
xdotool mousemove 512 5
press_keys_and_compare_shot "$work/real"

# On weston's 2560 x 1440 output the window is twice 640 x 400: its content is 1280 pixels wide.
grep -q -E 'set_window_geometry\(0, -?[0-9]+, 1280, |create_buffer\(new id wl_buffer@[0-9]+, 0, 1280, 800, ' \
    "$work/viewer.log" || fail "the window is not 1280 pixels wide"

# Esc asks the exit question. Without zenity (SDL's way to show it under Wayland) the box is SDL's
# own, in the X server. Escape answers No: the viewer goes on.
xdotool key Escape
wait_for_question
sleep 0.5
geometry=$(xwininfo -id "$box" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
    /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print int(x + w / 2), int(y + h / 2) }')
xdotool mousemove $geometry
sleep 0.2
xdotool key Escape
i=0
while xwininfo -root -tree | grep -q '"Quillark": '; do
    i=$((i + 1)); [ $i -gt 50 ] && fail "Escape did not close the exit question"; sleep 0.1
done
sleep 0.3
kill -0 "$viewer_pid" 2>/dev/null || fail "No ended the program"
xdotool mousemove 512 5

# SIGTERM is the desktop's request to end: the program ends at once, with 143 (128 + 15).
kill -TERM "$viewer_pid"
i=0
while kill -0 "$viewer_pid" 2>/dev/null; do
    i=$((i + 1)); [ $i -gt 100 ] && fail "the viewer did not end after SIGTERM"; sleep 0.1
done
wait "$viewer_pid"
code=$?
[ "$code" -eq 143 ] || fail "exit code $code after SIGTERM"
echo "PASS"
exit 0
