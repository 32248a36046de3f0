#!/bin/sh
# `cmake --install` into a staging folder: the program and runners, the
# sample, the desktop entry and its icon under the prefix.
# Usage: install_check.sh BUILD_DIR [CMAKE]
set -eu
build=$1
cmake=${2:-cmake}
stage=$(mktemp -d "${TMPDIR:-/tmp}/tk-install-test.XXXXXX")
trap 'rm -rf "$stage"' EXIT INT TERM
fail() { echo "FAIL: $*" >&2; exit 1; }
prefix=/opt/trendknot-test

DESTDIR="$stage" "$cmake" --install "$build" --prefix "$prefix" >"$stage/install.log" 2>&1 \
  || { cat "$stage/install.log" >&2; fail "cmake --install failed"; }
root=$stage$prefix

for p in trendknot tk-run tk-dump tk-tables tk-export tk-graph tk-report; do
  [ -x "$root/bin/$p" ] || fail "bin/$p is not installed"
done
# The modules, where the installed program looks for them.
for m in trendknot-network.so trendknot-charts.so; do
  [ -n "$(find "$root" -path "$root/lib*/trendknot/$m" -type f)" ] || fail "lib/trendknot/$m is not installed"
done
# The .xls reader's own program, beside the modules.
[ -n "$(find "$root" -path "$root/lib*/trendknot/trendknot-xls-reader" -type f -perm -u+x)" ] ||
  fail "lib/trendknot/trendknot-xls-reader is not installed"
for f in sample.ini sample.txt README.md make_sample.py journey_jump.ini journey_jump.txt; do
  [ -s "$root/share/trendknot/samples/$f" ] || fail "share/trendknot/samples/$f is not installed"
done
for f in World_Std_Million_2000_2025_19AG.txt World_Std_Million_2000_2025_18AG.txt; do
  [ -s "$root/share/trendknot/stdpops/$f" ] || fail "share/trendknot/stdpops/$f is not installed"
done
desktop=$root/share/applications/trendknot.desktop
icon=$root/share/icons/hicolor/scalable/apps/trendknot.svg
[ -s "$desktop" ] || fail "the desktop entry is not installed"
[ -s "$icon" ] || fail "the icon is not installed"
grep -qx 'Exec=trendknot %f' "$desktop" || fail "the desktop entry does not start trendknot"
grep -qx 'Icon=trendknot' "$desktop" || fail "the desktop entry names another icon"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the entry"
fi
python3 -c 'import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); sys.exit(0 if r.tag.endswith("svg") else 1)' "$icon" \
  || fail "the icon is not an SVG image"

# The installed runner works from its new place.
"$root/bin/tk-run" --help >/dev/null 2>&1 || fail "the installed tk-run does not start"
echo "installed under $prefix: $(find "$root" -type f | wc -l) files"
