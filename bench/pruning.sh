#!/bin/sh
# The pruned trendknot search against the exhaustive one on one thread
# (bench/pruning_bench.cpp: both in one run, alternating, the faster of
# their runs), 5001 responses of a cohort with two changes of trend:
#  1. the default 30-year cohort's six searches (k = 0..5);
#  2. the 60-year cohort's six searches;
#  3. single models by years and trendknots, pruned however small, with
#     the share of the (response, placement) pairs of the resampled
#     responses visited and the placements per step of the programmes.
# Usage: bench/pruning.sh
set -eu
cd "$(dirname "$0")/.."
cmake --build build/release -j 5 --target pruning_bench >&2
out=$(mktemp "${TMPDIR:-/tmp}/tk-pruning.XXXXXX")
trap 'rm -f "$out"' EXIT INT TERM
build/release/bench/pruning_bench --benchmark_format=json >"$out"
python3 - "$out" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" <<'PEOF'
import json, sys
bs = json.load(open(sys.argv[1]))["benchmarks"]
print("nproc: %s; load: %s" % (sys.argv[2], sys.argv[3]))
for b in bs:
    name = b["name"].split("/iterations")[0]
    if name == "BM_DefaultCohort":
        print("default cohort, pruned vs exhaustive: ratio %.2f (pruned %.1f ms, exhaustive %.1f ms, pairs visited %.3f)"
              % (b["ratio"], b["pruned_ms"], b["exhaustive_ms"], b["visited"]))
    elif name == "BM_LongCohort":
        print("60-year cohort, pruned vs exhaustive: ratio %.2f (pruned %.1f ms, exhaustive %.1f ms, pairs visited %.4f)"
              % (b["ratio"], b["pruned_ms"], b["exhaustive_ms"], b["visited"]))
    else:
        years, k, responses = name.split("/")[1:4]
        print("%s years, k %s, %s responses, pruned vs exhaustive: ratio %.2f (pruned %.1f ms, exhaustive %.1f ms, "
              "pairs visited %.4f, placements per cell %.1f)"
              % (years, k, responses, b["ratio"], b["pruned_ms"], b["exhaustive_ms"], b["visited"], b["per_cell"]))
PEOF
