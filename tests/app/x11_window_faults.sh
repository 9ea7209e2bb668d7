#!/bin/sh
# In a real X server, what a window owes a new user: it cannot be made smaller than its picture; the
# prompt types by the user's keyboard layout (German here: the key right of T types z); the open-file
# dialog program is found in absolute PATH folders only, and while it runs, SIGTERM or a close still
# ends the program; without a dialog program, or with one that fails, F3 offers the Open file prompt;
# a close while the files open ends the program as a close does.
# Usage: x11_window_faults.sh QUILLARK_BINARY. Exit 0 pass, 1 fail, 77 skipped (no Xvfb here).
set -u
quillark=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
. "$(dirname "$0")/window_common.sh"
start_window_test x11f Xvfb openbox xdotool xwininfo setxkbmap cmp perl taskset
start_xvfb 1024x768 87
openbox >"$work/openbox.log" 2>&1 &
pids="$pids $!"
sleep 1

# The dialog programs this test offers, in an absolute folder; one in the working folder and one in
# a relative folder that would leave a mark if they ever ran.
mkdir "$work/bin" "$work/run" "$work/run/rel"
for stray in "$work/run/zenity" "$work/run/rel/zenity" "$work/run/kdialog"; do
    printf '#!/bin/sh\ntouch "%s"\n' "$work/stray-dialog-ran" >"$stray"
    chmod +x "$stray"
done
cat >"$work/bin/zenity" <<SCRIPT
#!/bin/sh
echo \$\$ >"$work/dialog.pid"
exec sleep 60
SCRIPT
chmod +x "$work/bin/zenity"

start_viewer() {  # $1: PATH of the viewer, then its options and files
    start_and_find_window run_with_path "$@"
}
run_with_path() {  # $1: PATH of the viewer, then its options and files
    viewer_path=$1
    shift
    cd "$work/run" && PATH="$viewer_path" exec "$quillark" "$@"
}

wait_for_dialog() {
    i=0
    while [ ! -s "$work/dialog.pid" ]; do
        i=$((i + 1)); [ $i -gt 50 ] && fail "the dialog program did not start"; sleep 0.1
    done
    dialog_pid=$(cat "$work/dialog.pid")
    rm -f "$work/dialog.pid"
}

# 1. The smallest window is the picture's size: asked for 600 x 380, it stays 640 x 400.
start_viewer "/usr/bin:/bin" --scale 1 "$fixture"
[ "$(window_size)" = "640 x 400" ] || fail "the window is $(window_size)"
xdotool windowsize "$window" 600 380
sleep 0.5
[ "$(window_size)" = "640 x 400" ] || fail "the window could be made $(window_size)"

# 2. A German layout: the key that a US layout calls y types z. The pattern z marks the bytes 0x7A
# of the page, and F9's picture must equal the headless frame of that find.
setxkbmap de
sleep 0.3
for key in f z Return F9; do xdotool key "$key"; sleep 0.2; done
i=0
while [ -z "$(ls "$work/run" | grep '^IMG.*\.bmp$')" ]; do
    i=$((i + 1)); [ $i -gt 50 ] && fail "F9 wrote no picture"; sleep 0.1
done
sleep 0.3
shot="$work/run/$(ls "$work/run" | grep '^IMG.*\.bmp$' | head -n 1)"
(cd "$work" && "$quillark" --headless --keys "F Type:z Enter" --shot "$work/headless.bmp" "$fixture") ||
    fail "the headless run failed"
cmp -s "$shot" "$work/headless.bmp" || fail "the prompt typed by a German layout is not z"
setxkbmap us

# 3. SIGTERM while the dialog runs: the program and its dialog end.
xdotool key F3
sleep 0.5
[ -e "$work/dialog.pid" ] && fail "a dialog ran though PATH has no absolute folder with one"
kill -TERM "$viewer_pid"
wait_exit "SIGTERM without a dialog"
start_viewer ":rel:.:$work/bin:/usr/bin:/bin" "$fixture"
xdotool key F3
wait_for_dialog
sleep 0.3
kill -0 "$viewer_pid" 2>/dev/null || fail "the viewer ended when the dialog started"
kill -TERM "$viewer_pid"
wait_exit "SIGTERM during the dialog"
[ "$code" -eq 143 ] || fail "exit code $code after SIGTERM during the dialog"
sleep 0.3
kill -0 "$dialog_pid" 2>/dev/null && fail "the dialog outlived the program"
[ -e "$work/stray-dialog-ran" ] && fail "a dialog program from the working folder or a relative PATH entry ran"

# 4. Alt+F4 while the dialog runs closes the window and ends the program.
start_viewer "$work/bin:/usr/bin:/bin" "$fixture"
xdotool key F3
wait_for_dialog
xdotool windowactivate --sync "$window" 2>/dev/null
xdotool key alt+F4
wait_exit "Alt+F4 during the dialog"
[ "$code" -eq 0 ] || fail "exit code $code after Alt+F4 during the dialog"

# 5. Without a dialog program: the Open file prompt; the path typed opens.
printf 'opened by the prompt\n' >"$work/typed.txt"
start_viewer "/usr/bin:/bin" "$fixture"
xdotool key F3
sleep 0.3
xdotool type --delay 30 "$work/typed.txt"
xdotool key Return
timeout 5 xdotool search --sync --name "^Quillark \[$work/typed.txt\]" >/dev/null ||
    fail "the path typed into the Open file prompt did not open"
kill -TERM "$viewer_pid"
wait_exit "SIGTERM"

# 7. A dialog program that fails to show its window (exit status 255) counts as none: the Open file
# prompt opens instead. One that closes its output but runs on does not stop the window being
# served: Alt+F4 still ends the program.
mkdir "$work/failbin" "$work/closebin"
printf '#!/bin/sh\nexit 255\n' >"$work/failbin/zenity"
printf '#!/bin/sh\nexec >&-\nexec sleep 60\n' >"$work/closebin/zenity"
chmod +x "$work/failbin/zenity" "$work/closebin/zenity"
start_viewer "$work/failbin:/usr/bin:/bin" "$fixture"
xdotool key F3
sleep 0.5
xdotool type --delay 30 "$work/typed.txt"
xdotool key Return
timeout 5 xdotool search --sync --name "^Quillark \[$work/typed.txt\]" >/dev/null ||
    fail "a dialog that failed did not give the Open file prompt"
kill -TERM "$viewer_pid"
wait_exit "SIGTERM after the prompt"
start_viewer "$work/closebin:/usr/bin:/bin" "$fixture"
xdotool key F3
sleep 0.5
xdotool windowactivate --sync "$window" 2>/dev/null
xdotool key alt+F4
wait_exit "Alt+F4 while a dialog without output runs"
[ "$code" -eq 0 ] || fail "exit code $code after Alt+F4 while a dialog without output runs"

# 6. A close while the command line's files open (a gibibyte of text four times, read on one
# processor, so that the opens outlast the window's appearance): SIGTERM or Alt+F4 ends the program
# as a close does, exit 0, where drawing into the window that was gone ended it by SIGSEGV.
head -c 1073741824 /dev/zero | tr '\0' a >"$work/big.txt"
run_on_one_processor() {
    cd "$work/run" && exec taskset -c 0 "$quillark" "$@"
}
for how in SIGTERM alt+F4; do
    run_on_one_processor "$work/big.txt" "$work/big.txt" "$work/big.txt" "$work/big.txt" &
    viewer_pid=$!
    pids="$pids $viewer_pid"
    window=$(timeout 10 xdotool search --sync --name "^Quillark \[" | head -n 1)
    [ -n "$window" ] || fail "the window did not appear ($how while opening)"
    if [ "$how" = SIGTERM ]; then
        kill -TERM "$viewer_pid"
    else
        xdotool windowactivate --sync "$window" 2>/dev/null
        xdotool key alt+F4
    fi
    wait_exit "$how while the files open"
    expected=0
    [ "$how" = SIGTERM ] && expected=143  # as a shell reports the signal
    [ "$code" -eq "$expected" ] || fail "exit code $code after $how while the files open"
done
rm -f "$work/big.txt"

echo "PASS"
exit 0
