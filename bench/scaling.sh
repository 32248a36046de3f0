#!/bin/sh
# Thread scaling and memory of tk-run:
#  1. 64 cohorts of 30 years with the default session (weighted BIC and the
#     default intervals) on 1 and on 8 threads: target at least 6.5x faster;
#  2. one such cohort alone on 1 and on 8 threads: target at least 4x, and
#     the CPU seconds (user + system) of the 1-thread run against those of
#     the 8-thread run: target at least 0.9 (the threads add little work);
#  3. the peak resident memory of 2,000 cohorts against 500 with BIC
#     selection (results are written as they finish): target under 1.2x.
# Times are whole tk-run processes, the fastest of three runs taken in turn
# (1 and 8 threads alternating); memory is the maximum resident set size.
# Usage: bench/scaling.sh
set -eu
cd "$(dirname "$0")/.."
sh scripts/build release tk-run >&2
work=$(mktemp -d "${TMPDIR:-/tmp}/tk-scaling.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
run="$PWD/build/release/tools/tk-run"

# seconds, peak kilobytes, user CPU seconds and user + system CPU seconds of
# one tk-run: prints "SECONDS KB USER CPU" (the machine may be shared: equal
# CPU on 1 and on 8 threads means no work was added by the threads)
measure() {
  python3 - "$run" "$@" <<'PEOF'
import os, subprocess, sys, time
# The child's own usage (wait4), not that of every child python waited for.
t = time.monotonic()
child = subprocess.Popen(sys.argv[1:] + ["--quiet"])
_, status, usage = os.wait4(child.pid, 0)
dt = time.monotonic() - t
rc = os.waitstatus_to_exitcode(status)
if rc != 0:
    sys.exit("tk-run failed (%d)" % rc)
print("%.4f %d %.3f %.4f" % (dt, usage.ru_maxrss, usage.ru_utime, usage.ru_utime + usage.ru_stime))
PEOF
}

mkdir -p "$work/64" "$work/1" "$work/500" "$work/2000"
python3 bench/make_cohorts.py "$work/64" 64 30
python3 bench/make_cohorts.py "$work/1" 1 30
python3 bench/make_cohorts.py "$work/500" 500 30 "model selection method=bic" "ci method=parametric"
python3 bench/make_cohorts.py "$work/2000" 2000 30 "model selection method=bic" "ci method=parametric"

# The figures need the default session to run.
note=""
if ! "$run" "$work/1/cohorts.ini" -o "$work/probe.kno" --quiet 2>"$work/probe.err"; then
  echo "the default session fails: $(tail -n 1 "$work/probe.err")" >&2
  exit 1
fi

# The time pairs are taken three times, 1 and 8 threads in turn, and the
# fastest of each kept: a shared machine slows single runs, not all three.
for i in 1 2 3; do
  set -- $(measure "$work/64/cohorts.ini" --threads 1); echo "$1 $3" >>"$work/t64_1"
  set -- $(measure "$work/64/cohorts.ini" --threads 8); echo "$1 $3" >>"$work/t64_8"
  set -- $(measure "$work/1/cohorts.ini" --threads 1); echo "$1 $4" >>"$work/t1_1"
  set -- $(measure "$work/1/cohorts.ini" --threads 8); echo "$1 $4" >>"$work/t1_8"
done
set -- $(sort -n "$work/t64_1" | head -n 1); t64_1=$1; u64_1=$2
set -- $(sort -n "$work/t64_8" | head -n 1); t64_8=$1; u64_8=$2
set -- $(sort -n "$work/t1_1" | head -n 1); t1_1=$1
set -- $(sort -n "$work/t1_8" | head -n 1); t1_8=$1
# The CPU seconds: the smallest of the three runs of each (another load
# slows a run's threads, it does not take work away).
c1_1=$(cut -d' ' -f2 "$work/t1_1" | sort -n | head -n 1)
c1_8=$(cut -d' ' -f2 "$work/t1_8" | sort -n | head -n 1)
set -- $(measure "$work/500/cohorts.ini" --threads 8); m500=$2
set -- $(measure "$work/2000/cohorts.ini" --threads 8); m2000=$2

python3 - "$t64_1" "$t64_8" "$t1_1" "$t1_8" "$m500" "$m2000" "$(nproc)" "$note" "$u64_1" "$u64_8" \
  "$(cut -d' ' -f1 /proc/loadavg)" "$c1_1" "$c1_8" <<'PEOF'
import sys
t64_1, t64_8, t1_1, t1_8, m500, m2000 = map(float, sys.argv[1:7])
print("nproc: %s, load average (1 min): %s" % (sys.argv[7], sys.argv[11]))
if sys.argv[8]:
    print("default session%s" % sys.argv[8])
print("64 cohorts, default session: %.3f s on 1 thread, %.3f s on 8 (user CPU %s s and %s s; fastest of 3)"
      % (t64_1, t64_8, sys.argv[9], sys.argv[10]))
c1_1, c1_8 = float(sys.argv[12]), float(sys.argv[13])
print("1 cohort, default session: %.3f s on 1 thread, %.3f s on 8 (fastest of 3); CPU %.3f s and %.3f s"
      % (t1_1, t1_8, c1_1, c1_8))
print("peak memory, BIC: %.0f kB for 500 cohorts, %.0f kB for 2000" % (m500, m2000))
print("64 cohorts, 8 threads vs 1: ratio %.2f (target 6.5)" % (t64_1 / t64_8))
print("1 cohort, 8 threads vs 1: ratio %.2f (target 4)" % (t1_1 / t1_8))
print("cpu, 1 thread vs 8: ratio %.2f (target 0.9)" % (c1_1 / c1_8))
print("peak memory, 2000 vs 500 cohorts: ratio %.2f (target below 1.2)" % (m2000 / m500))
PEOF
