#!/bin/sh
# In a real X server, the copy reaches the window system: Y's prompt puts the bytes on the clipboard
# and the primary selection, where another program reads them while the viewer runs, the same text
# that a headless run of the same keys writes with --clipboard; Shift+Y puts the position there.
# Usage: x11_clipboard.sh QUILLARK_BINARY. Exit 0 pass, 1 fail, 77 skipped (no Xvfb or xclip here).
set -u
quillark=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
. "$(dirname "$0")/window_common.sh"
start_window_test x11c Xvfb openbox xdotool xwininfo xclip cmp perl
start_xvfb 1024x768 97
openbox >"$work/openbox.log" 2>&1 &
pids="$pids $!"
sleep 1

# What the selection named holds now, as xclip reads it.
selection() {
    timeout 5 xclip -o -selection "$1" 2>/dev/null
}

start_and_find_window "$quillark" --scale 1 "$fixture"

# 1. The 24 bytes from 0x3E8 (the text line), as a C array: Tab once in the prompt.
for key in F6 g 3 e 8 Return y 2 4 Tab Return; do xdotool key "$key"; sleep 0.15; done
sleep 0.3
(cd "$work" && "$quillark" --headless --keys "F6 G Type:3e8 Enter Y Type:24 Tab Enter" --clipboard "$work/headless.txt" \
    "$fixture") || fail "the headless run failed"
selection clipboard >"$work/clipboard.txt"
selection primary >"$work/primary.txt"
cmp -s "$work/headless.txt" "$work/clipboard.txt" ||
    fail "the clipboard holds \"$(cat "$work/clipboard.txt")\", not \"$(cat "$work/headless.txt")\""
cmp -s "$work/headless.txt" "$work/primary.txt" ||
    fail "the primary selection holds \"$(cat "$work/primary.txt")\", not the copy"
grep -q '^{ 0x51, 0x75, 0x69, 0x6C, 0x6C, 0x61, 0x72, 0x6B, 0x20, 0x73, 0x65, 0x65,$' "$work/clipboard.txt" ||
    fail "the copy is not the text line as a C array: $(cat "$work/clipboard.txt")"

# 2. Shift+Y: the position.
xdotool key shift+y
sleep 0.3
[ "$(selection clipboard)" = "0x003E8" ] || fail "Shift+Y put \"$(selection clipboard)\" on the clipboard"
[ "$(selection primary)" = "0x003E8" ] || fail "Shift+Y put \"$(selection primary)\" in the primary selection"

kill -TERM "$viewer_pid"
wait_exit "SIGTERM"
echo "pass"
