#!/usr/bin/python3
"""Writes sample_aapc_reference.txt: the AAPCs of every model of the bundled
sample (samples/sample.ini as it stands) over the ranges a new session
starts with (the full range 1990-2022, the last 5 and the last 10
observations), computed here from the models' trendknots and segment APCs
as tk-dump prints them, independently of the program's AAPC code.

A log-linear model's segment i has the slope b_i = ln(1 + APC_i / 100); its
segments run from the first year to the first trendknot, between
trendknots, and from the last trendknot to the last year. The AAPC over
[a, b] is 100 (exp(sum w_i b_i / sum w_i) - 1), with w_i the length of
segment i's overlap with [a, b].

Input: the tk-dump text of the sample's output, e.g.
  tk-run sample.ini -o sample.kno --quiet && tk-dump sample.kno > dump.txt
Lines: "<cohort> <k> <start> <end> <aapc>".
Tolerance used by the tests: 1e-9 relative (1e-12 absolute near 0); the
AAPC export and the Trends tab, which print rounded values, within half a
unit of their last printed digit.
Run: /usr/bin/python3 make_sample_aapc_reference.py dump.txt > sample_aapc_reference.txt
"""
import math
import sys

import numpy as np

YEARS = list(range(1990, 2023))
RANGES = [(YEARS[0], YEARS[-1]), (YEARS[-5], YEARS[-1]), (YEARS[-10], YEARS[-1])]


def read_dump(path):
    knots, apcs = {}, {}
    with open(path) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "model":
                cohort, k = int(fields[1]), int(fields[3])
                knots[(cohort, k)] = [float(v) for v in fields[9].split(",") if v]
            elif fields[0] == "apc":
                cohort, k, segment = int(fields[1]), int(fields[2]), int(fields[3])
                apcs.setdefault((cohort, k), {})[segment] = float(fields[6])
    return knots, apcs


def aapc(bounds, slopes, start, end):
    lo, hi = np.array(bounds[:-1]), np.array(bounds[1:])
    w = np.clip(np.minimum(hi, end) - np.maximum(lo, start), 0.0, None)
    return 100.0 * math.expm1(float(np.dot(w, slopes) / w.sum()))


def main():
    knots, apcs = read_dump(sys.argv[1])
    for cohort, k in sorted(knots):
        segments = apcs[(cohort, k)]
        assert sorted(segments) == list(range(1, k + 2)), (cohort, k)
        slopes = np.log1p(np.array([segments[s] for s in range(1, k + 2)]) / 100.0)
        bounds = [YEARS[0]] + knots[(cohort, k)] + [YEARS[-1]]
        for start, end in RANGES:
            print(f"{cohort} {k} {start} {end} {aapc(bounds, slopes, start, end):.17g}")


if __name__ == "__main__":
    main()
