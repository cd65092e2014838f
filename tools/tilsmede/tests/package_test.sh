#!/bin/bash
# cpack -G DEB from the install rules: a package with the binary, the man page, the
# .desktop file, the icon, the AppStream metainfo and the documents, depending on
# what the binary links and on SDL2, that lintian finds no fault in; unpacked into
# a scratch root, its binary runs.
#   package_test.sh BUILD-DIR
set -u
BUILD=$(realpath "$1")
fail() {
    echo "package_test: $*" >&2
    exit 1
}
command -v cpack >/dev/null && command -v dpkg-deb >/dev/null || fail "cpack or dpkg-deb missing"
command -v lintian >/dev/null || fail "lintian missing (setup.sh installs it)"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
(cd "$BUILD" && cpack -G DEB -B "$WORK/out") >"$WORK/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$WORK/cpack.log")"
debs=("$WORK"/out/tilsmede_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single package: $(ls "$WORK/out")"
deb=${debs[0]}

depends=$(dpkg-deb -f "$deb" Depends)
# The C++ runtime is a dependency only where the binary was linked with the shared one.
libs="libsdl2-2.0-0 libx11-6 libpng16-16 libc6"
readelf -d "$BUILD/tilsmede" | grep -q 'NEEDED.*libstdc++' && libs+=" libstdc++6"
for lib in $libs; do
    grep -q "\(^\|, \)$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = tilsmede ] || fail "the package is not called tilsmede"
# Errors and warnings both fail; notes (I:) and pedantic tags are not asked for.
lintian --fail-on error,warning "$deb" >"$WORK/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$WORK/lintian.log")"

ROOT="$WORK/root"
dpkg-deb -x "$deb" "$ROOT" || fail "dpkg-deb -x failed"
DOC=share/doc/tilsmede
for f in bin/tilsmede share/man/man1/tilsmede.1.gz share/applications/tilsmede.desktop \
    share/icons/hicolor/scalable/apps/tilsmede.svg share/metainfo/org.tilsmede.tilsmede.metainfo.xml \
    $DOC/README.md $DOC/copyright $DOC/changelog.gz; do
    [ -f "$ROOT/usr/$f" ] || fail "/usr/$f not in the package"
done
# The guides the README links to lie beside it.
for f in "$(dirname "$0")"/../../../doc/*.md; do
    [ -f "$ROOT/usr/$DOC/doc/$(basename "$f")" ] || fail "/usr/$DOC/doc/$(basename "$f") not in the package"
done
head -n 1 "$ROOT/usr/$DOC/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
# The changelog's latest entry is the package's version.
version=$(dpkg-deb -f "$deb" Version)
zcat "$ROOT/usr/$DOC/changelog.gz" | head -n 1 | grep -q "^tilsmede ($version) " ||
    fail "the changelog's latest entry is not version $version"
# Every path the man page's SEE ALSO names is in the package.
seealso=$(zcat "$ROOT/usr/share/man/man1/tilsmede.1.gz" | sed -n '/^\.SH SEE ALSO/,/^\.SH/p')
paths=$(grep -o '/usr/[^ ]*' <<<"$seealso")
[ -n "$paths" ] || fail "the man page's SEE ALSO names nothing installed"
for f in $paths; do
    [ -e "$ROOT$f" ] || fail "the man page's SEE ALSO names $f, which is not in the package"
done
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$ROOT/usr/share/metainfo/org.tilsmede.tilsmede.metainfo.xml" \
        >"$WORK/as.log" 2>&1 || fail "the metainfo is not valid: $(cat "$WORK/as.log")"
fi

[ "$("$ROOT/usr/bin/tilsmede" --version)" = "$("$BUILD/tilsmede" --version)" ] ||
    fail "the packaged binary is not the one built"
"$ROOT/usr/bin/tilsmede" --new "$WORK/set" >"$WORK/new.log" 2>&1 ||
    fail "--new failed: $(cat "$WORK/new.log")"
for f in tables.dat palette.dat names.h tiles000.art; do
    [ -s "$WORK/set/$f" ] || fail "--new made no $f"
done
echo "package_test: passed"
