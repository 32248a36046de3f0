#!/bin/sh
# Spreadsheet input speed (bench/spreadsheet_bench.cpp on the workbooks of
# bench/make_sheets.py, written with python3-openpyxl):
#  1. converting 200,000 rows x 8 columns of an .xlsx to the run's text copy
#     against the run's reading of the same rows from a text file: target
#     ratio (text read time / conversion time) at least 0.2;
#  2. sheets whose used range is A1:XFD1048576 (1.7e10 cells) holding 1,000,
#     10,000 and 100,000 cells: reading them should cost time in proportion
#     to their cells (the conversion adds its 1,048,576 output lines).
# Usage: bench/spreadsheet.sh
set -eu
cd "$(dirname "$0")/.."
sh scripts/build release spreadsheet_bench >&2
work=$(mktemp -d "${TMPDIR:-/tmp}/tk-sheets.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
/usr/bin/python3 bench/make_sheets.py "$work" 200000 1000 10000 100000
TK_BENCH_SHEETS="$work" build/release/bench/spreadsheet_bench --benchmark_format=json >"$work/out.json"
/usr/bin/python3 - "$work/out.json" <<'PEOF'
import json, sys
runs = {b["name"].split("/iterations")[0]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
conversion, text = runs["BM_XlsxConversion"], runs["BM_TextRead"]
print("xlsx conversion: %.0f ms, text read: %.0f ms" % (conversion, text))
print("xlsx conversion vs text read: ratio %.2f (target 0.2)" % (text / conversion))
print("sparse sheets (used range A1:XFD1048576): cells, read ms, ms per 1000 cells, conversion ms")
for n in (1000, 10000, 100000):
    read, convert = runs["BM_SparseOpen/%d" % n], runs["BM_SparseConversion/%d" % n]
    print("  %6d  %8.2f  %6.3f  %8.1f" % (n, read, read / n * 1000, convert))
PEOF
