# Shared by the install and package tests: the set-up, and the checks of an installed tree under a
# root folder. Sourced.

fail() {
    echo "FAIL: $*"
    exit 1
}

# Skips the test (exit 77) unless every tool named is there, then makes the temporary folder $work,
# removed at the end. $1: a word for the folder's name.
start_test() {
    name=$1
    shift
    for tool in "$@" desktop-file-validate appstreamcli mandoc col od gzip; do
        command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is missing"; exit 77; }
    done
    work=$(mktemp -d "${TMPDIR:-/tmp}/quillark-$name-XXXXXX")
    trap 'rm -rf "$work"' EXIT INT TERM
}

# The 18-byte file of the worked example, and its HEX page's status line.
make_hello() {  # $1: path
    printf 'Hello, World!\r\n\000\tA' >"$1"
}
hello_status="1 HEX  00000/00012  0  B"

# The installed program runs from where it lies: its version, and one headless frame.
check_program() {  # $1: the program, $2: the version wanted
    out=$("$1" --version) || fail "$1 --version failed"
    [ "$out" = "quillark $2" ] || fail "$1 --version says '$out', not 'quillark $2'"
    make_hello "$work/hello.bin"
    first=$("$1" --headless --keys F6 --print "$work/hello.bin" | head -n 1)
    [ "$first" = "$hello_status" ] || fail "the installed program's frame says '$first'"
    "$1" --headless --print | grep -qx "Version: $2" || fail "the help page does not say Version: $2"
}

# A PNG's width and height from its header, as "W H".
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}

# Every theme icon is a PNG of the size its folder names.
check_icons() {  # $1: the icons folder (.../share/icons/hicolor)
    for size in 32 64 128 256; do
        icon="$1/${size}x$size/apps/quillark.png"
        [ "$(od -An -c -j1 -N3 "$icon" | tr -d ' ')" = "PNG" ] || fail "$icon is not a PNG"
        [ "$(png_size "$icon")" = "$size $size" ] || fail "$icon is $(png_size "$icon"), not $size x $size"
    done
}

# The desktop entry passes desktop-file-validate with no error, warning or hint, and starts the
# program on the files chosen (up to four open into grids 1 to 4), without a terminal; it claims the
# binary types, not text.
check_desktop_entry() {  # $1: the .desktop file
    out=$(desktop-file-validate "$1" 2>&1) || fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate: $out"
    for line in "Exec=quillark %F" "Terminal=false" "Icon=quillark" "Categories=Utility;" \
        "MimeType=application/octet-stream;application/x-executable;application/x-sharedlib;application/x-core;application/x-object;"; do
        grep -qxF "$line" "$1" || fail "the desktop entry lacks $line"
    done
    # Installing changes no default: a text editor stays the choice for text files.
    grep -q '^MimeType=.*text/' "$1" && fail "the desktop entry claims text files"
}

# The AppStream component passes appstreamcli's validation, pedantic hints included, without the
# network; it launches the desktop entry, and its newest release is this version.
check_metainfo() {  # $1: the metainfo file, $2: the version
    out=$(appstreamcli validate --no-net --pedantic "$1" 2>&1) || fail "appstreamcli validate: $out"
    grep -qF '<launchable type="desktop-id">quillark.desktop</launchable>' "$1" ||
        fail "the AppStream component does not launch quillark.desktop"
    grep -qF '<caption>' "$1" || fail "the AppStream screenshot has no caption"
    first=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$1" | head -n 1)
    [ "$first" = "$2" ] || fail "the newest AppStream release is '$first', not $2"
}

# The manual page: mandoc finds nothing above style level, and it names every key of the help page,
# every option and every script token of --help.
check_manual() {  # $1: the compressed page, $2: the program
    gzip -dc "$1" >"$work/quillark.1" || fail "$1 does not decompress"
    out=$(mandoc -T lint -W warning "$work/quillark.1" 2>&1) || fail "mandoc: $out"
    [ -z "$out" ] || fail "mandoc: $out"
    grep -q '@QUILLARK_VERSION@' "$work/quillark.1" && fail "the page's version was not filled in"
    MANWIDTH=200 mandoc -T ascii "$work/quillark.1" | col -b >"$work/quillark.txt"
    # The help page's keys, "[F1]", "[1]-[4]" ..., each as a word of the page.
    "$2" --headless --print | sed -n 's/^\[\([^]]*\)\].*/\1/p' >"$work/keys"
    [ -s "$work/keys" ] || fail "no keys read from the help page"
    sed -n '/^KEYS/,/^STATUS BAR/p' "$work/quillark.txt" >"$work/keys.txt"
    while read -r key; do
        [ "$key" = ESC ] && key=Esc
        grep -qw -- "$key" "$work/keys.txt" || fail "the manual page's KEYS do not name the key $key"
    done <"$work/keys"
    # --help's options (--xxx) and script tokens.
    "$2" --help >"$work/help"
    for option in $(grep -o -- '--[a-z]*' "$work/help" | sort -u); do
        grep -q -- "$option" "$work/quillark.txt" || fail "the manual page does not name $option"
    done
    tokens=$(sed -n '/^  --keys/,/^  --shot/p' "$work/help" | sed '$d' | tr ' (),;' '\n\n\n\n\n' |
        grep -E '^[A-Z][A-Za-z0-9+:]+$' | grep -v -x SCRIPT)
    for token in $tokens; do
        grep -qwF -- "$token" "$work/quillark.txt" || fail "the manual page does not name the token $token"
    done
}
