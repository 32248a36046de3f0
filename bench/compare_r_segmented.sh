#!/bin/sh
# Times R's segmented package against tk-run per cohort: R's
# selgmented(type = "bic", Kmax = 4) on the weighted log-linear fit of each
# cohort, and tk-run with BIC selection of 0 to 4 trendknots and parametric
# intervals on one thread, both on the same cohorts of 30 years with one join
# each. Prints the marginal cost of a cohort on each side, their ratio, and
# how often the two choose the same number of joins.
#
# Marginal cost per cohort = (t(1000 cohorts) - t(1 cohort)) / 999 on both
# sides, t the CPU time (user + system) of the whole process: Rscript with
# its start-up, library loading, reading and fitting loop, and tk-run with
# its reading, verification, fits and output file. The difference removes
# what a run pays once (start-up, loading segmented, opening files), so what
# is left is the cost of one more cohort. The four runs (tk-run and R on 1
# and on 1000 cohorts) are taken in turn, the two sides alternating, REPS
# times (default 2), and each t is the minimum over the repetitions; CPU
# times are used because a shared machine's load does not inflate them
# (wall times are printed beside them). R on 1000 cohorts takes about two
# minutes, so the script runs for a little more than REPS x 2 minutes.
# Usage: bench/compare_r_segmented.sh   (REPS=3 bench/compare_r_segmented.sh)
set -eu
cd "$(dirname "$0")/.."
reps=${REPS:-2}
if ! Rscript -e 'library(segmented)' >/dev/null 2>&1; then
  echo "installing r-cran-segmented from Debian" >&2
  if [ "$(id -u)" = 0 ]; then apt-get install -y r-cran-segmented >&2; else sudo apt-get install -y r-cran-segmented >&2; fi
fi
sh scripts/build release tk-run tk-dump >&2
work=$(mktemp -d "${TMPDIR:-/tmp}/tk-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
for n in 1 1000; do
  mkdir -p "$work/$n"
  python3 bench/make_cohorts.py "$work/$n" $n 30 "model selection method=bic" "minimum trendknots=0" \
    "maximum trendknots=4" "ci method=parametric" "num cores=1"
done

cat > "$work/segmented.R" <<'REOF'
suppressMessages(library(segmented))
args <- commandArgs(trailingOnly = TRUE)
d <- read.delim(args[1])
joins <- integer(0)
for (c in sort(unique(d$Cohort))) {
  s <- d[d$Cohort == c, ]
  s$y <- log(s$Rate)
  s$w <- (s$Rate / s$Standard.Error)^2
  fit <- lm(y ~ Year, data = s, weights = w)
  sel <- tryCatch(selgmented(fit, seg.Z = ~Year, type = "bic", Kmax = 4, msg = FALSE),
                  error = function(e) fit)
  k <- if (inherits(sel, "segmented")) nrow(sel$psi) else 0L
  joins <- c(joins, k)
}
writeLines(as.character(joins), args[2])
REOF

# Runs a command; prints "WALL CPU" (seconds) of that process alone (wait4).
measure() {
  python3 - "$@" <<'PEOF'
import os, subprocess, sys, time
t = time.monotonic()
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL)
_, status, u = os.wait4(child.pid, 0)
wall = time.monotonic() - t
rc = os.waitstatus_to_exitcode(status)
if rc != 0:
    sys.exit("%s failed (%d)" % (sys.argv[1], rc))
print("%.6f %.6f" % (wall, u.ru_utime + u.ru_stime))
PEOF
}

: > "$work/times"
i=1
while [ "$i" -le "$reps" ]; do
  for n in 1 1000; do
    echo "tk $n $(measure build/release/tools/tk-run "$work/$n/cohorts.ini" -o "$work/$n/cohorts.kno" --threads 1 \
      --quiet)" >> "$work/times"
    echo "R $n $(measure Rscript "$work/segmented.R" "$work/$n/cohorts.txt" "$work/$n/r_joins")" >> "$work/times"
  done
  i=$((i + 1))
done
build/release/tools/tk-dump "$work/1000/cohorts.kno" | awk -F'\t' '$1 == "model" && $5 == 1 { print $4 }' \
  > "$work/1000/tk_joins"

python3 - "$work" <<'PEOF'
import sys
work = sys.argv[1]
best = {}
for line in open(work + "/times"):
    side, n, wall, cpu = line.split()
    key = (side, int(n))
    w, c = best.get(key, (float("inf"), float("inf")))
    best[key] = (min(w, float(wall)), min(c, float(cpu)))
def marginal(side, i):
    return (best[(side, 1000)][i] - best[(side, 1)][i]) / 999
r = [int(x) for x in open(work + "/1000/r_joins").read().split()]
tk = [int(x) for x in open(work + "/1000/tk_joins").read().split()]
same = sum(a == b for a, b in zip(r, tk))
for side, name in (("R", "R segmented (selgmented, BIC, Kmax 4)"),
                   ("tk", "tk-run (BIC, 0-4 trendknots, parametric, 1 thread)")):
    print("%s: %.3f s CPU for 1 cohort, %.3f s for 1000; %.3f ms CPU (%.3f ms wall) per cohort"
          % (name, best[(side, 1)][1], best[(side, 1000)][1], 1e3 * marginal(side, 1), 1e3 * marginal(side, 0)))
print("same number of joins: %d of %d cohorts" % (same, min(len(r), len(tk))))
print("tk-run vs R segmented, per cohort: ratio %.1f (target 150)" % (marginal("R", 1) / marginal("tk", 1)))
PEOF
