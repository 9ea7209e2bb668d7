#!/bin/sh
# The Debian package: `cpack -G DEB` makes quillark_VERSION_ARCH.deb with the installed files under
# /usr, its Depends names SDL (loaded at run time) beside what the library scan finds, the program
# runs from the unpacked package, its copyright file holds the MIT licence, and lintian finds no
# error and no missing hardening in it.
# Usage: package_test.sh BUILD_FOLDER VERSION. Exit 0 pass, 1 fail, 77 skipped (a tool is missing).
set -u
build=$(cd "$1" && pwd)
version=$2
. "$(dirname "$0")/common.sh"
start_test package cpack dpkg-deb dpkg-shlibdeps dpkg-architecture lintian

arch=$(dpkg-architecture -qDEB_HOST_ARCH)
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || fail "cpack failed: $(cat "$work/cpack.log")"
deb="$work/out/quillark_${version}_$arch.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work/out")"

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quillark ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is $(field Architecture)"
depends=$(field Depends)
printf '%s\n' "$depends" | tr ',' '\n' | grep -qx ' *libsdl2-2.0-0' || fail "Depends lacks libsdl2-2.0-0: $depends"
printf '%s\n' "$depends" | grep -q 'libc6 (>= ' || fail "Depends lacks the scanned libc6: $depends"
printf '%s\n' "$depends" | grep -q 'libpcre2-8-0' || fail "Depends lacks libpcre2-8-0: $depends"
[ "$(field Recommends)" = "zenity | kdialog, unifont" ] || fail "Recommends is $(field Recommends)"

# The files: those of the install, under /usr.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$work/files"
cat >"$work/expected" <<EXPECTED
./usr/bin/quillark
./usr/share/applications/quillark.desktop
./usr/share/doc/quillark/README.md
./usr/share/doc/quillark/changelog.gz
./usr/share/doc/quillark/copyright
./usr/share/icons/hicolor/128x128/apps/quillark.png
./usr/share/icons/hicolor/256x256/apps/quillark.png
./usr/share/icons/hicolor/32x32/apps/quillark.png
./usr/share/icons/hicolor/64x64/apps/quillark.png
./usr/share/man/man1/quillark.1.gz
./usr/share/metainfo/io.github.quillark.quillark.metainfo.xml
EXPECTED
diff "$work/expected" "$work/files" >"$work/diff" || fail "the package's files differ: $(cat "$work/diff")"
dpkg-deb -c "$deb" | awk '$2 != "root/root" { bad = 1 } END { exit bad }' || fail "a file is not owned by root"

# Unpacked, it runs from there.
dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x failed"
check_program "$work/root/usr/bin/quillark" "$version"
check_icons "$work/root/usr/share/icons/hicolor"
check_desktop_entry "$work/root/usr/share/applications/quillark.desktop"
check_metainfo "$work/root/usr/share/metainfo/io.github.quillark.quillark.metainfo.xml" "$version"
check_manual "$work/root/usr/share/man/man1/quillark.1.gz" "$work/root/usr/bin/quillark"

# The licence, by its SPDX name, with its text.
copyright="$work/root/usr/share/doc/quillark/copyright"
grep -qx 'SPDX-License-Identifier: MIT' "$copyright" || fail "the copyright file names no MIT licence"
grep -q 'Permission is hereby granted, free of charge' "$copyright" || fail "the copyright file lacks the licence text"

# lintian (it warns that it runs as root, which the test may well do): no error, and no hardening tag
# among its informational ones.
lintian --fail-on error --tag-display-limit 0 -I "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$work/lintian.log")"
grep -E '^E: ' "$work/lintian.log" && fail "lintian reports errors"
grep -E ' hardening-' "$work/lintian.log" && fail "lintian reports missing hardening: $(cat "$work/lintian.log")"
echo "PASS"
