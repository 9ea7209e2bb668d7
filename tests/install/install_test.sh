#!/bin/sh
# `cmake --install` into a temporary root: every file lands where the desktop looks for it, the
# installed program runs, the desktop entry, the AppStream
# component and the manual page pass their checkers.
# Usage: install_test.sh BUILD_FOLDER VERSION. Exit 0 pass, 1 fail, 77 skipped (a checker is missing).
set -u
build=$1
version=$2
. "$(dirname "$0")/common.sh"
start_test install cmake

root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr/local >"$work/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$work/install.log")"

# Exactly these files, nothing else.
(cd "$root" && find . -type f | sort) >"$work/files"
cat >"$work/expected" <<EXPECTED
./usr/local/bin/quillark
./usr/local/share/applications/quillark.desktop
./usr/local/share/doc/quillark/README.md
./usr/local/share/doc/quillark/changelog.gz
./usr/local/share/doc/quillark/copyright
./usr/local/share/icons/hicolor/128x128/apps/quillark.png
./usr/local/share/icons/hicolor/256x256/apps/quillark.png
./usr/local/share/icons/hicolor/32x32/apps/quillark.png
./usr/local/share/icons/hicolor/64x64/apps/quillark.png
./usr/local/share/man/man1/quillark.1.gz
./usr/local/share/metainfo/io.github.quillark.quillark.metainfo.xml
EXPECTED
diff "$work/expected" "$work/files" >"$work/diff" || fail "the installed files differ: $(cat "$work/diff")"
[ -x "$root/usr/local/bin/quillark" ] || fail "the program is not executable"

check_program "$root/usr/local/bin/quillark" "$version"
check_icons "$root/usr/local/share/icons/hicolor"
check_desktop_entry "$root/usr/local/share/applications/quillark.desktop"
check_metainfo "$root/usr/local/share/metainfo/io.github.quillark.quillark.metainfo.xml" "$version"
check_manual "$root/usr/local/share/man/man1/quillark.1.gz" "$root/usr/local/bin/quillark"
gzip -dc "$root/usr/local/share/doc/quillark/changelog.gz" | head -n 1 | grep -qF "quillark ($version)" ||
    fail "the changelog does not start with this version"
echo "PASS"
