#!/bin/sh
# End to end in a real X server: the SDL window takes real key presses, F9's picture equals the
# headless run of the same keys, the exit question answers Yes, and Alt+F4 closes without a question;
# on a 2560 x 1440 screen the window opens at twice 640 x 400 and its picture stays 640 x 400, and
# --scale 3 makes it 1920 x 1200; a followed file shows the lines appended to it; W twice returns to
# the 640 x 400 window; a window dragged larger shows a frame of its size with only the remainder
# black, and full screen (W, or Shift+W at the screen's size) returns to that window and frame; a
# window ended by SIGTERM reopens its file where it was left, unless --no-state.
# Usage: x11_end_to_end.sh QUILLARK_BINARY. Exit 0 pass, 1 fail, 77 skipped (no Xvfb here).
set -u
quillark=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
. "$(dirname "$0")/window_common.sh"
start_window_test x11 Xvfb openbox xdotool xwininfo xwd cmp perl
start_xvfb 2560x1440 77
openbox >"$work/openbox.log" 2>&1 &
pids="$pids $!"
sleep 1

start_viewer() {  # $1: working folder, then options
    folder=$1
    shift
    start_and_find_window run_in_folder "$folder" "$@"
}
run_in_folder() {  # $1: working folder, then options
    cd "$1" && shift && exec "$quillark" "$@" "$fixture"
}

# 1. The window at the largest scale that fits within 60 % of the screen: 2. Real keys; F9's picture
# into the working folder equals the headless run of the same keys.
mkdir "$work/real"
start_viewer "$work/real"
[ "$(window_size)" = "1280 x 800" ] || fail "the window on a 2560 x 1440 screen is $(window_size)"
press_keys_and_compare_shot "$work/real"

# The exit question's window, once it is there (its title is just "Quillark").
question_window() {
    wait_for_question
    sleep 0.3
    xdotool windowactivate --sync "$box" 2>/dev/null
    sleep 0.3
}

press() {  # a key to the viewer's window, with the focus on it
    xdotool windowactivate --sync "$window" 2>/dev/null
    xdotool key "$1"
}

# 2. Esc asks the question; Return answers Yes; the program ends with 0.
press Escape
question_window
xdotool key Return
wait_exit
[ "$code" -eq 0 ] || fail "exit code $code after Yes"

# 3. --scale 3: 1920 x 1200. Esc, Escape (No) keeps it running; then Alt+F4 closes it without a
# question.
start_viewer "$work/real" --scale 3
[ "$(window_size)" = "1920 x 1200" ] || fail "the window of --scale 3 is $(window_size)"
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

# 4. T follows the file: lines appended while the window waits show without a key, and F9's picture
# equals the headless frame of the grown file after T.
mkdir "$work/follow"
printf 'first line\n' >"$work/follow/log.txt"
(cd "$work/follow" && exec "$quillark" --scale 1 log.txt) &
viewer_pid=$!
pids="$pids $viewer_pid"
window=$(timeout 10 xdotool search --sync --name "^Quillark \[log.txt\]" | head -n 1)
[ -n "$window" ] || fail "the window of the followed file did not appear"
sleep 0.5
press t
sleep 0.3
for line in 1 2 3; do printf 'appended line %d\n' "$line" >>"$work/follow/log.txt"; sleep 0.25; done
sleep 0.6
press F9
i=0
while [ -z "$(ls "$work/follow" | grep '^IMG.*\.bmp$')" ]; do
    i=$((i + 1)); [ $i -gt 50 ] && fail "F9 wrote no picture of the followed file"; sleep 0.1
done
sleep 0.3
(cd "$work/follow" && "$quillark" --headless --keys T --shot "$work/follow.bmp" log.txt) || fail "the headless run failed"
cmp -s "$work/follow/$(ls "$work/follow" | grep '^IMG.*\.bmp$' | head -n 1)" "$work/follow.bmp" ||
    fail "the followed window's picture differs from the headless frame of the grown file"
press alt+F4 2>/dev/null
wait_exit
[ "$code" -eq 0 ] || fail "exit code $code after following"

# 5. Full screen and back, then the window dragged larger, at scale 1. Each F9 goes into a folder of
# its own; the picture's size tells the frame's.
mkdir "$work/size"
start_viewer "$work/size" --scale 1
f9_size() {  # F9 into a new folder $1; prints the picture's size in bytes
    mkdir "$work/size/$1"
    press F2  # a key to end any message, so that the picture is the page alone
    press F9
    i=0
    while [ -z "$(ls "$work/size" | grep '^IMG.*\.bmp$')" ]; do
        i=$((i + 1)); [ $i -gt 50 ] && fail "F9 wrote no picture ($1)"; sleep 0.1
    done
    sleep 0.3
    shot=$(ls "$work/size" | grep '^IMG.*\.bmp$' | head -n 1)
    mv "$work/size/$shot" "$work/size/$1/shot.bmp"
    wc -c <"$work/size/$1/shot.bmp"
}
press w
sleep 1
press w
sleep 1
[ "$(window_size)" = "640 x 400" ] || fail "after W twice the window is $(window_size)"
[ "$(f9_size w-twice)" -eq 768054 ] || fail "after W twice the frame is not 640 x 400"

xdotool windowsize "$window" 1004 702
sleep 0.8
[ "$(window_size)" = "1004 x 702" ] || fail "the window could not be made 1004 x 702: $(window_size)"
[ "$(f9_size larger)" -eq $((1000 * 696 * 3 + 54)) ] || fail "the frame of a 1004 x 702 window is not 1000 x 696"
(cd "$work/size/larger" && "$quillark" --headless --keys "Resize:1004x702" --shot "$work/size/larger.bmp" "$fixture") ||
    fail "the headless run failed"
cmp -s "$work/size/larger/shot.bmp" "$work/size/larger.bmp" || fail "the larger window's picture differs from the headless frame"
# The window's own pixels: the frame centred, the remainder (2 + 2 columns, 3 + 3 rows) black, so the
# box around every pixel that is not black is the frame.
xwd -silent -id "$window" >"$work/size/window.xwd" || fail "xwd could not take the window"
box=$(perl -e '
    open(my $f, "<:raw", $ARGV[0]) or die; local $/; my $d = <$f>;
    my @h = unpack("N25", $d);
    my ($base, $w, $h, $line) = ($h[0] + 12 * $h[19], $h[4], $h[5], $h[12]);
    my ($x0, $y0, $x1, $y1) = ($w, $h, -1, -1);
    for my $y (0 .. $h - 1) {
        for my $x (0 .. $w - 1) {
            next unless unpack("V", substr($d, $base + $y * $line + 4 * $x, 4)) & 0xFFFFFF;
            $x0 = $x if $x < $x0; $x1 = $x if $x > $x1; $y0 = $y if $y < $y0; $y1 = $y if $y > $y1;
        }
    }
    printf "%dx%d %dx%d+%d+%d\n", $w, $h, $x1 - $x0 + 1, $y1 - $y0 + 1, $x0, $y0;' "$work/size/window.xwd")
[ "$box" = "1004x702 1000x696+2+3" ] || fail "the window's picture is $box, not 1004x702 with the frame 1000x696+2+3"

press w
sleep 1
press w
sleep 1
[ "$(window_size)" = "1004 x 702" ] || fail "after full screen the larger window is $(window_size)"
[ "$(f9_size larger-again)" -eq $((1000 * 696 * 3 + 54)) ] || fail "after full screen the frame is not 1000 x 696"

press shift+w
sleep 1
[ "$(f9_size whole-screen)" -eq $((2560 * 1440 * 3 + 54)) ] || fail "Shift+W's frame is not the screen's 2560 x 1440"
press shift+w
sleep 1
[ "$(window_size)" = "1004 x 702" ] || fail "after Shift+W twice the window is $(window_size)"
[ "$(f9_size larger-at-last)" -eq $((1000 * 696 * 3 + 54)) ] || fail "after Shift+W twice the frame is not 1000 x 696"
press alt+F4 2>/dev/null
wait_exit
[ "$code" -eq 0 ] || fail "exit code $code after the sizes"

# 6. Back where it was left: SIGTERM ends the window, which keeps the fixture's mode, font and
# position; opened again, F9's picture equals the headless frame of the same keys; --no-state keeps
# nothing.
mkdir "$work/left"
start_viewer "$work/left" --scale 1
for key in F6 equal Next Next; do press "$key"; sleep 0.15; done
sleep 0.3
kill -TERM "$viewer_pid"
wait_exit "SIGTERM"
[ "$code" -eq 143 ] || fail "exit code $code after SIGTERM"
kept=$(cat "$work/state/quillark/positions" 2>/dev/null)
case "$kept" in
"quillark positions 1
2 8 16 "*" $(realpath "$fixture")") ;;
*) fail "the positions file after SIGTERM holds: $kept" ;;
esac
(cd "$work/left" && exec "$quillark" --scale 1 "$fixture") &
viewer_pid=$!
pids="$pids $viewer_pid"
window=$(timeout 10 xdotool search --sync --name "^Quillark \[" | head -n 1)
[ -n "$window" ] || fail "the window did not open again"
sleep 0.5
press F9
i=0
while [ -z "$(ls "$work/left" | grep '^IMG.*\.bmp$')" ]; do
    i=$((i + 1)); [ $i -gt 50 ] && fail "F9 wrote no picture of the reopened file"; sleep 0.1
done
sleep 0.3
(cd "$work/headless" && "$quillark" --headless --keys "F6 Equals PgDn PgDn" --shot "$work/left.bmp" "$fixture") ||
    fail "the headless run failed"
cmp -s "$work/left/$(ls "$work/left" | grep '^IMG.*\.bmp$' | head -n 1)" "$work/left.bmp" ||
    fail "the reopened window is not where it was left"
press alt+F4 2>/dev/null
wait_exit
[ "$code" -eq 0 ] || fail "exit code $code after reopening"
cp "$work/state/quillark/positions" "$work/kept"
(cd "$work/left" && exec "$quillark" --scale 1 --no-state "$fixture") &
viewer_pid=$!
pids="$pids $viewer_pid"
window=$(timeout 10 xdotool search --sync --name "^Quillark \[" | head -n 1)
[ -n "$window" ] || fail "the window of --no-state did not open"
sleep 0.5
press F5
sleep 0.3
kill -TERM "$viewer_pid"
wait_exit "SIGTERM with --no-state"
cmp -s "$work/state/quillark/positions" "$work/kept" || fail "--no-state wrote the positions file"

echo "PASS"
exit 0
