#!/bin/sh
# Times R's segmented package against tk-run on the same 100 cohorts of 30
# years with one join each, on one thread: R's selgmented(type = "bic",
# Kmax = 4) on the weighted log-linear fit of each cohort, and tk-run with
# BIC selection of 0 to 4 trendknots and parametric intervals. Prints both
# times, their ratio, and how often the two choose the same number of joins.
# R's time is its fitting loop alone (R's start-up excluded); tk-run's is the
# whole process (reading, verification, fits, output file). The ratio is of
# CPU times, which a shared machine's load does not inflate; wall times are
# printed beside them.
# Usage: bench/compare_r_segmented.sh
set -eu
cd "$(dirname "$0")/.."
if ! Rscript -e 'library(segmented)' >/dev/null 2>&1; then
  echo "installing r-cran-segmented from Debian" >&2
  if [ "$(id -u)" = 0 ]; then apt-get install -y r-cran-segmented >&2; else sudo apt-get install -y r-cran-segmented >&2; fi
fi
sh scripts/build release tk-run tk-dump >&2
work=$(mktemp -d "${TMPDIR:-/tmp}/tk-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
python3 bench/make_cohorts.py "$work" 100 30 "model selection method=bic" "minimum trendknots=0" \
  "maximum trendknots=4" "ci method=parametric" "num cores=1"

cat > "$work/segmented.R" <<'REOF'
suppressMessages(library(segmented))
args <- commandArgs(trailingOnly = TRUE)
d <- read.delim(args[1])
start <- proc.time()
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
used <- proc.time() - start
writeLines(format(c(used[["elapsed"]], used[["user.self"]] + used[["sys.self"]]), digits = 6), args[2])
writeLines(as.character(joins), args[3])
REOF
Rscript "$work/segmented.R" "$work/cohorts.txt" "$work/r_time" "$work/r_joins"

python3 - "$work" build/release/tools/tk-run "$work/cohorts.ini" -o "$work/cohorts.kno" --threads 1 --quiet <<'PEOF'
import os, subprocess, sys, time
# The child's own usage (wait4), not that of every child python waited for.
t = time.monotonic()
child = subprocess.Popen(sys.argv[2:])
_, status, u = os.wait4(child.pid, 0)
wall = time.monotonic() - t
rc = os.waitstatus_to_exitcode(status)
if rc != 0:
    sys.exit("tk-run failed (%d)" % rc)
open(sys.argv[1] + "/tk_time", "w").write("%.6f %.6f\n" % (wall, u.ru_utime + u.ru_stime))
PEOF
build/release/tools/tk-dump "$work/cohorts.kno" | awk -F'\t' '$1 == "model" && $5 == 1 { print $4 }' > "$work/tk_joins"

python3 - "$work" <<'PEOF'
import sys
work = sys.argv[1]
r_wall, r_time = map(float, open(work + "/r_time").read().split())
tk_wall, tk_time = map(float, open(work + "/tk_time").read().split())
r = [int(x) for x in open(work + "/r_joins").read().split()]
tk = [int(x) for x in open(work + "/tk_joins").read().split()]
same = sum(a == b for a, b in zip(r, tk))
print("R segmented (selgmented, BIC, Kmax 4): %.3f s CPU (%.3f s wall) for %d cohorts" % (r_time, r_wall, len(r)))
print("tk-run (BIC, 0-4 trendknots, parametric, 1 thread): %.3f s CPU (%.3f s wall) for %d cohorts"
      % (tk_time, tk_wall, len(tk)))
print("same number of joins: %d of %d cohorts" % (same, min(len(r), len(tk))))
print("tk-run vs R segmented, 100 cohorts of 30 years, 1 thread: ratio %.1f (target 100)" % (r_time / tk_time))
PEOF
