#!/bin/sh
# End to end in a real X server: the SDL window takes real key presses, F9's picture equals the
# headless run of the same keys, the exit question answers Yes, and Alt+F4 closes without a question;
# --scale 2 makes the window 1280 x 800 and leaves the picture 640 x 400, and without it the window
# on a 1920 x 1080 screen is 640 x 400.
# Usage: x11_end_to_end.sh QUILLARK_BINARY. Exit 0 pass, 1 fail, 77 skipped (no Xvfb here).
set -u
quillark=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
for tool in Xvfb openbox xdotool xwininfo cmp; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is missing"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quillark-x11-XXXXXX")
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
fail() {
    echo "FAIL: $*"
    xwininfo -root -tree 2>/dev/null | grep -i quillark
    exit 1
}

# A free display number.
n=77
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids="$pids $!"
export DISPLAY=":$n"
i=0
until xwininfo -root >/dev/null 2>&1; do
    i=$((i + 1)); [ $i -gt 100 ] && fail "Xvfb did not start"; sleep 0.1
done
openbox >"$work/openbox.log" 2>&1 &
pids="$pids $!"
sleep 1

# The fixture: 4,096 bytes of every byte value, a text line in the middle.
fixture="$work/fixture.bin"
perl -e 'print map { chr(($_ * 7 + 3) % 256) } 0 .. 4095' >"$fixture"
printf 'Quillark sees this line.\n' | dd of="$fixture" bs=1 seek=1000 conv=notrunc 2>/dev/null

start_viewer() {  # $1: working folder, then options
    folder=$1
    shift
    (cd "$folder" && exec "$quillark" "$@" "$fixture") &
    viewer_pid=$!
    pids="$pids $viewer_pid"
    window=$(timeout 10 xdotool search --sync --name "^Quillark \[" | head -n 1)
    [ -n "$window" ] || fail "the window did not appear"
    sleep 0.5
    xdotool windowactivate --sync "$window" 2>/dev/null
    sleep 0.3
}

wait_exit() {  # waits up to 10 s for the viewer; sets code
    i=0
    while kill -0 "$viewer_pid" 2>/dev/null; do
        i=$((i + 1)); [ $i -gt 100 ] && fail "the viewer did not exit"; sleep 0.1
    done
    wait "$viewer_pid"; code=$?
}

keys_x="F6 Next shift+Down g 1 0 0 Return equal minus F9"
keys_headless="F6 PgDn Shift+Down G 1 0 0 Enter Equals Minus"  # the frame F9 saved

window_size() {  # the window's client area, as W x H
    xwininfo -id "$window" | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w " x " h }'
}

# 1. Real keys in a window of twice the size, then F9 into the working folder.
mkdir "$work/real" "$work/headless"
start_viewer "$work/real" --scale 2
[ "$(window_size)" = "1280 x 800" ] || fail "the window of --scale 2 is $(window_size)"
for key in $keys_x; do xdotool key "$key"; sleep 0.15; done
i=0
while [ -z "$(ls "$work/real" | grep '^IMG.*\.bmp$')" ]; do
    i=$((i + 1)); [ $i -gt 50 ] && fail "F9 wrote no picture"; sleep 0.1
done
sleep 0.3
real_shot="$work/real/$(ls "$work/real" | grep '^IMG.*\.bmp$' | head -n 1)"
[ "$(wc -c <"$real_shot")" -eq 768054 ] || fail "the picture is not 768054 bytes"

# 2. The same keys headless: the last frame equals the picture F9 took.
(cd "$work/headless" && "$quillark" --headless --keys "$keys_headless" --shot "$work/headless.bmp" "$fixture") ||
    fail "the headless run failed"
cmp -s "$real_shot" "$work/headless.bmp" || fail "the window's picture differs from the headless frame"

# The exit question's window, once it is there (its title is just "Quillark").
question_window() {
    i=0
    box=""
    while [ -z "$box" ]; do
        i=$((i + 1)); [ $i -gt 50 ] && fail "the exit question did not appear"; sleep 0.1
        box=$(xwininfo -root -tree | grep '"Quillark": ' | awk '{ print $1 }' | head -n 1)
    done
    sleep 0.3
    xdotool windowactivate --sync "$box" 2>/dev/null
    sleep 0.3
}

press() {  # a key to the viewer's window, with the focus on it
    xdotool windowactivate --sync "$window" 2>/dev/null
    xdotool key "$1"
}

# 3. Esc asks the question; Return answers Yes; the program ends with 0.
press Escape
question_window
xdotool key Return
wait_exit
[ "$code" -eq 0 ] || fail "exit code $code after Yes"

# 4. Without --scale, on this screen: 640 x 400. Esc, Escape (No) keeps it running; then Alt+F4 closes
# it without a question.
start_viewer "$work/real"
[ "$(window_size)" = "640 x 400" ] || fail "the window on a 1920 x 1080 screen is $(window_size)"
press Escape
question_window
xdotool key Escape
sleep 0.5
kill -0 "$viewer_pid" 2>/dev/null || fail "No ended the program"
sleep 0.3
press alt+F4 2>/dev/null
wait_exit
[ "$code" -eq 0 ] || fail "exit code $code after Alt+F4"
xwininfo -root -tree | grep -q '"Quillark": ' && fail "Alt+F4 asked the exit question"

echo "PASS"
exit 0
