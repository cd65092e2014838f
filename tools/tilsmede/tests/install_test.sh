#!/bin/bash
# cmake --install into a DESTDIR: the binary, the man page (which man renders), the
# .desktop file and its icon, where a desktop looks for them, and the documents, the
# README's links leading to the guides installed beside it.
#   install_test.sh BUILD-DIR
set -u
BUILD=$(realpath "$1")
fail() {
    echo "install_test: $*" >&2
    exit 1
}
DEST=$(mktemp -d)
trap 'rm -rf "$DEST"' EXIT
DESTDIR="$DEST" cmake --install "$BUILD" --prefix /usr/local >"$DEST.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$DEST.log")"
rm -f "$DEST.log"
P="$DEST/usr/local"
for f in bin/tilsmede share/man/man1/tilsmede.1.gz share/applications/tilsmede.desktop \
    share/icons/hicolor/scalable/apps/tilsmede.svg share/metainfo/org.tilsmede.tilsmede.metainfo.xml \
    share/doc/tilsmede/README.md share/doc/tilsmede/copyright share/doc/tilsmede/changelog.gz; do
    [ -f "$P/$f" ] || fail "$f not installed"
done
# The guides of doc/ lie beside the README as its links expect, every one of them.
for f in "$(dirname "$0")"/../../../doc/*.md; do
    [ -f "$P/share/doc/tilsmede/doc/$(basename "$f")" ] || fail "doc/$(basename "$f") not installed"
done
python3 "$(dirname "$0")/doclinks_test.py" "$P/share/doc/tilsmede" "$P/bin/tilsmede" ||
    fail "the installed README's links do not hold"
[ -x "$P/bin/tilsmede" ] || fail "the binary is not executable"
[ "$("$P/bin/tilsmede" --version)" = "$("$BUILD/tilsmede" --version)" ] ||
    fail "the installed binary is not the one built"
page=$(MANWIDTH=80 man -l "$P/share/man/man1/tilsmede.1.gz" 2>"$DEST/man.err") ||
    fail "man cannot render the page: $(cat "$DEST/man.err")"
[ -s "$DEST/man.err" ] && fail "man warns: $(cat "$DEST/man.err")"
for part in OPTIONS "KEY SCRIPTS" "MAIN KEYS" "Capture box" FILES "EXIT STATUS" --fullscreen --keys-file F1; do
    grep -q -- "$part" <<<"$page" || fail "the man page lacks $part"
done
desk="$P/share/applications/tilsmede.desktop"
grep -qx 'Exec=tilsmede' "$desk" || fail "the .desktop file does not start tilsmede"
grep -qx 'Icon=tilsmede' "$desk" || fail "the .desktop file names no icon"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desk" || fail "the .desktop file is not valid"
fi
echo "install_test: passed"
