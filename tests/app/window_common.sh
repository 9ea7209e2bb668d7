# Shared by the end-to-end tests in a real window system: the set-up, the X server, the fixture, the
# keys, and F9's picture against the headless frame. Sourced after $quillark is set.

# Skips the test (exit 77) unless every tool named is there; makes the temporary folder $work with
# the fixture in it; the processes listed in $pids are ended and the folder removed at the end.
# $1: a word for the folder's name.
start_window_test() {
    name=$1
    shift
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is missing"; exit 77; }
    done
    work=$(mktemp -d "${TMPDIR:-/tmp}/quillark-$name-XXXXXX")
    # The positions a window keeps go into the test's folder, never the user's.
    export XDG_STATE_HOME="$work/state"
    pids=""
    trap cleanup EXIT INT TERM
    # The fixture: 4,096 bytes of every byte value, a text line in the middle.
    fixture="$work/fixture.bin"
    perl -e 'print map { chr(($_ * 7 + 3) % 256) } 0 .. 4095' >"$fixture"
    printf 'Quillark sees this line.\n' | dd of="$fixture" bs=1 seek=1000 conv=notrunc 2>/dev/null
}
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null; done
    rm -rf "$work"
}

# Says why the test fails, with the viewer's windows, and ends it. A test may define its own.
fail() {
    echo "FAIL: $*"
    xwininfo -root -tree 2>/dev/null | grep -i quillark
    exit 1
}

# Starts Xvfb on a free display from number $2 on, with a screen of $1 (WIDTHxHEIGHT), and exports
# DISPLAY. Each test starts from its own number, so that two of them never race for one display.
start_xvfb() {
    n=$2
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 "${1}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids="$pids $!"
    export DISPLAY=":$n"
    i=0
    until xwininfo -root >/dev/null 2>&1; do
        i=$((i + 1)); [ $i -gt 100 ] && fail "Xvfb did not start"; sleep 0.1
    done
}

# The same keys as xdotool names them and as the headless script does; F9 last in the window, whose
# picture is the frame before F9 (the frame after it says where the picture went).
keys_x="F6 Next shift+Down g 1 0 0 Return equal minus F9"
keys_headless="F6 PgDn Shift+Down G 1 0 0 Enter Equals Minus"  # the frame F9 saved

# Presses keys_x, waits for F9's picture in folder $1, and checks that it is the last frame of the
# headless run of keys_headless.
press_keys_and_compare_shot() {
    for key in $keys_x; do xdotool key "$key"; sleep 0.15; done
    i=0
    while [ -z "$(ls "$1" | grep '^IMG.*\.bmp$')" ]; do
        i=$((i + 1)); [ $i -gt 50 ] && fail "F9 wrote no picture"; sleep 0.1
    done
    sleep 0.3
    real_shot="$1/$(ls "$1" | grep '^IMG.*\.bmp$' | head -n 1)"
    [ "$(wc -c <"$real_shot")" -eq 768054 ] || fail "the picture is not 768054 bytes"
    mkdir -p "$work/headless"
    (cd "$work/headless" && "$quillark" --headless --keys "$keys_headless" --shot "$work/headless.bmp" "$fixture") ||
        fail "the headless run failed"
    cmp -s "$real_shot" "$work/headless.bmp" || fail "the window's picture differs from the headless frame"
}

# Waits for the exit question's window (its title is just "Quillark") and sets box to its id.
wait_for_question() {
    i=0
    box=""
    while [ -z "$box" ]; do
        i=$((i + 1)); [ $i -gt 50 ] && fail "the exit question did not appear"; sleep 0.1
        box=$(xwininfo -root -tree | grep '"Quillark": ' | awk '{ print $1 }' | head -n 1)
    done
}

# Starts the command given (the viewer, in a subshell of the caller's choosing) in the background,
# with no positions kept, waits for its window, sets viewer_pid and window, and activates the window.
start_and_find_window() {
    rm -rf "$XDG_STATE_HOME"  # each window starts with no positions kept
    "$@" &
    viewer_pid=$!
    pids="$pids $viewer_pid"
    window=$(timeout 10 xdotool search --sync --name "^Quillark \[" | head -n 1)
    [ -n "$window" ] || fail "the window did not appear"
    sleep 0.5
    xdotool windowactivate --sync "$window" 2>/dev/null
    sleep 0.3
}

# Waits up to 10 s for the viewer to exit and sets code; $1, if given, says what it was waiting after.
wait_exit() {
    i=0
    while kill -0 "$viewer_pid" 2>/dev/null; do
        i=$((i + 1)); [ $i -gt 100 ] && fail "the viewer did not exit${1:+ ($1)}"; sleep 0.1
    done
    wait "$viewer_pid"; code=$?
}

window_size() {  # the window's client area, as W x H
    xwininfo -id "$window" | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w " x " h }'
}
