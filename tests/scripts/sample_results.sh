#!/bin/sh
# The no-display path of scripts/run: the sample's batch run, its table,
# exports, graphs and report, on binaries already built.
# Usage: sample_results.sh SOURCE_DIR BUILD_DIR
set -eu
src=$1
build=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tk-sample-results-test.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/tmp"
fail() { echo "FAIL: $*" >&2; exit 1; }

TMPDIR="$work/tmp" sh "$src/scripts/sample-results" "$build" "$work/results" >"$work/stdout" 2>"$work/stderr" \
  || { cat "$work/stdout" "$work/stderr" >&2; fail "scripts/sample-results exited with an error"; }
r=$work/results

# The table: one block per cohort of the sample.
for label in "Male" "Female" "North" "Central" "South"; do
  grep -q "$label" "$work/stdout" || fail "the table names no cohort with $label"
done
grep -q "Report of the final models: $r/sample-report.pdf" "$work/stdout" || fail "the report's place is not printed"

# The batch's session, output and exports; every export the batch wrote
# equals the runner's export of the same output (the batch writes CR LF).
for f in sample.kns sample.kno sample-report.pdf; do
  [ -s "$r/$f" ] || fail "$f is missing or empty"
done
exports=$(ls "$r" | grep -c '^sample\.Export\..*\.txt$' || true)
mkdir "$work/again"
"$build/tools/tk-export" "$r/sample.kno" --all --dir "$work/again" --crlf >/dev/null
for name in Data APC AAPC Model.Estimates Model.Selection; do
  f=sample.Export.$name.txt
  [ -f "$r/$f" ] || fail "the batch wrote no $f"
  cmp -s "$work/again/$f" "$r/$f" || fail "$f differs from tk-export's"
done

# One final-model graph per cohort, each a PNG.
pngs=$(ls "$r" | grep -c '^cohort.*\.png$' || true)
[ "$pngs" -eq 6 ] || fail "$pngs graphs instead of 6"
for f in "$r"/cohort*.png; do
  head -c 8 "$f" | od -An -c | grep -q 'P   N   G' || fail "$f is not a PNG"
done

# The report: a PDF with a page per cohort at least.
if command -v pdfinfo >/dev/null 2>&1; then
  pages=$(pdfinfo "$r/sample-report.pdf" | awk '/^Pages:/ {print $2}')
  [ "$pages" -ge 6 ] || fail "the report has $pages pages"
fi

# Nothing left in the temporary folder.
[ -z "$(ls -A "$work/tmp")" ] || fail "temporary files left: $(ls -A "$work/tmp")"
echo "sample results: $exports exports, $pngs graphs, report written"
