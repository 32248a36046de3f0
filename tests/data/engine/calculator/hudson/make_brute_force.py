#!/usr/bin/python3
"""Brute-force continuous least-squares fits for the Hudson's-method table
test (knCalculatorHudson_test.cpp, ReachesTheContinuousOptimumAndNeverEndsAboveTheGrid).

For each cohort and number of trendknots K: the smallest weighted SSE of a
continuous piecewise-linear model (1, x, (x - t_1)+, ..., (x - t_K)+) over
real trendknot positions t_1 < ... < t_K in the admissible region:
  - at least NV_MIN_OBS_END + 1 observations from the first observation to
    t_1 and from t_K to the last one,
  - at least NV_MIN_OBS_BETWEEN + 2 observations from t_i to t_(i+1),
counting closed ranges (an observation on a trendknot counts for both
segments it joins). So trendknots on observations obey the grid search's
rule (NV_MIN_OBS_END observations before the first, NV_MIN_OBS_BETWEEN
strictly between two), and trendknots inside gaps keep
NV_MIN_OBS_BETWEEN + 2 observations between them.

Independent of the fitter (no partition table, no join types): every
trendknot is put on an observation x_a or into an open gap (x_j, x_(j+1));
placements that meet the counts (a trendknot in a gap counted as lying
strictly inside it) are searched over their gaps' closed boxes - moving a
trendknot onto a gap's end only adds observations to the counts - by a
dense grid refined with scipy.optimize.minimize (L-BFGS-B); the hinge
design is fitted by numpy.linalg.lstsq on sqrt(w)-scaled rows. The global
minimum is written out.

Noisy responses come from numpy's RandomState with the seeds below and
are written out in full, so the test reads every value from the output.

Output (brute_force.txt), one block per case:
  case NAME NEND NBETWEEN K N
  x x_1 .. x_n
  y y_1 .. y_n
  w w_1 .. w_n
  fit SSE t_1 .. t_K
Tolerance used by the test: SSE 1e-9 absolute plus 1e-7 relative;
trendknots 1e-4 where the test compares them (unique minima).
"""
import itertools
import numpy as np
from scipy.optimize import minimize


def hinge(x, a, b, knots):
    y = a + b * x
    for t, d in knots:
        y = y + d * np.maximum(x - t, 0.0)
    return y


def cases():
    x12 = np.arange(1.0, 13.0)
    out = []
    # Noise-free hinges with trendknots on observations bounding two
    # minimum-size segments.
    out.append(("hinge 3 and 6", 2, 2, 2, x12, 10 + x12 - 3 * np.maximum(x12 - 3, 0) + 4 * np.maximum(x12 - 6, 0),
                np.ones(12)))
    out.append(("hinge 7 and 10", 2, 2, 2, x12, 10 + x12 - 3 * np.maximum(x12 - 7, 0) + 4 * np.maximum(x12 - 10, 0),
                np.ones(12)))
    x11 = np.arange(1.0, 12.0)
    out.append(("chain 3 6 9", 2, 2, 3, x11, hinge(x11, 5.0, 2.0, [(3, -4.0), (6, 5.0), (9, -3.0)]), np.ones(11)))
    # Noise-free hinge with trendknots inside gaps.
    x14 = np.arange(1.0, 15.0)
    out.append(("hinge 4.5 and 9.3", 2, 2, 2, x14, hinge(x14, 1.0, 0.5, [(4.5, 1.2), (9.3, -2.0)]), np.ones(14)))
    # Noisy data.
    rs = np.random.RandomState(20261227)
    x15 = np.arange(2001.0, 2016.0)
    y = hinge(x15 - 2000, 3.0, 0.8, [(4.0, -1.5), (7.0, 1.6)]) + 0.3 * rs.standard_normal(15)
    out.append(("noisy near 4 and 7", 2, 2, 2, x15, y, np.ones(15)))
    x18 = np.arange(0.0, 18.0)
    y = hinge(x18, 2.0, 0.4, [(5.2, -0.9), (11.0, 1.1), (14.5, -0.8)]) + 0.25 * rs.standard_normal(18)
    w = 0.5 + rs.uniform(size=18)
    out.append(("noisy weighted three", 2, 2, 3, x18, y, w))
    y = hinge(x18, 2.0, 0.4, [(3.0, -0.9), (6.0, 1.1), (9.0, -0.8)]) + 0.05 * rs.standard_normal(18)
    out.append(("noisy chain", 2, 2, 3, x18, y, np.ones(18)))
    x16 = np.arange(1.0, 17.0)
    y = hinge(x16, 1.0, 1.0, [(5.0, -2.0), (9.0, 2.5)]) + 0.4 * rs.standard_normal(16)
    out.append(("noisy nEnd 3 nBetween 3", 3, 3, 2, x16, y, np.ones(16)))
    y = 4.0 + 0.3 * rs.standard_normal(13)
    out.append(("noise only", 2, 2, 2, np.arange(1.0, 14.0), y, np.ones(13)))
    out.append(("noisy one trendknot", 2, 2, 1, x15, hinge(x15, 1.0, 0.2, [(2008.4, 0.7)]) +
                0.2 * rs.standard_normal(15), np.ones(15)))
    # Sparse rules: no or one observation kept between trendknots, where a
    # trendknot on an observation may sit one observation from a trendknot
    # inside a gap.
    rs = np.random.RandomState(20261228)
    x14 = np.arange(1990.0, 2004.0)
    y = hinge(x14 - 1990, 2.0, 0.3, [(2.0, 1.5), (3.497, -2.4)]) + 0.006 * rs.standard_normal(14)
    out.append(("nBetween 0 near 1992 and 1993.5", 2, 0, 2, x14, y, np.ones(14)))
    x16 = np.arange(1.0, 17.0)
    y = hinge(x16, 1.0, 0.5, [(6.4, -1.4), (7.0, 1.8)]) + 0.05 * rs.standard_normal(16)
    out.append(("nBetween 0 noisy", 2, 0, 2, x16, y, np.ones(16)))
    y = hinge(x16, 1.0, 0.5, [(5.0, -1.4), (7.3, 1.8)]) + 0.05 * rs.standard_normal(16)
    out.append(("nBetween 1 noisy", 2, 1, 2, x16, y, 0.5 + rs.uniform(size=16)))
    x12 = np.arange(1.0, 13.0)
    y = hinge(x12, 1.0, 0.5, [(3.6, -1.4), (6.0, 1.8), (8.5, -1.0)]) + 0.03 * rs.standard_normal(12)
    out.append(("nBetween 1 three", 2, 1, 3, x12, y, np.ones(12)))
    y = hinge(x12, 1.0, 0.5, [(3.0, -1.4), (4.5, 1.8), (9.2, -1.0)]) + 0.03 * rs.standard_normal(12)
    out.append(("nBetween 0 three", 2, 0, 3, x12, y, np.ones(12)))
    y = hinge(x12, 1.0, 0.5, [(9.0, 1.2), (10.0, -2.0)]) + 0.02 * rs.standard_normal(12)
    out.append(("nBetween 0 on observations at the end", 2, 0, 2, x12, y, np.ones(12)))
    # No observation kept between trendknots, three trendknots whose
    # segments cannot each own two observations: two on neighbouring
    # observations and one in the gap after the next observation, and one
    # on an observation between two inside gaps.
    rs = np.random.RandomState(20261229)
    y = hinge(x12, 1.0, 0.5, [(5.0, -1.4), (6.0, 1.8), (7.4, -1.5)]) + 0.01 * rs.standard_normal(12)
    out.append(("nBetween 0 two on neighbours and one in a gap", 2, 0, 3, x12, y, np.ones(12)))
    y = hinge(x12, 1.0, 0.5, [(4.5, 1.6), (6.0, -2.2), (7.5, 1.7)]) + 0.01 * rs.standard_normal(12)
    out.append(("nBetween 0 one on an observation between two in gaps", 2, 0, 3, x12, y, 0.5 + rs.uniform(size=12)))
    x13 = np.arange(1990.0, 2003.0)
    y = hinge(x13 - 1990, 2.0, 0.3, [(4.0, 1.5), (5.0, -2.0), (6.6, 1.2)]) + 0.005 * rs.standard_normal(13)
    out.append(("nBetween 0 nEnd 1 chain", 1, 0, 3, x13, y, np.ones(13)))
    return out


def fit(x, y, w, taus):
    X = np.column_stack([np.ones(len(x)), x] + [np.maximum(x - t, 0.0) for t in taus])
    sw = np.sqrt(w)
    beta, *_ = np.linalg.lstsq(X * sw[:, None], y * sw, rcond=None)
    r = y - X @ beta
    return float(np.sum(w * r * r))


def admissible(n, nEnd, nBetween, sites):
    # sites: ("o", a) a trendknot on observation a, ("g", j) inside the
    # open gap (x_j, x_(j+1)); observations numbered from 1.
    def lo(s):  # first observation at or after the trendknot
        return s[1] if s[0] == "o" else s[1] + 1

    def hi(s):  # last observation at or before the trendknot
        return s[1] if s[0] == "o" else s[1]

    if hi(sites[0]) < nEnd + 1 or n - lo(sites[-1]) + 1 < nEnd + 1:
        return False
    for s, t in zip(sites, sites[1:]):
        if hi(t) - lo(s) + 1 < nBetween + 2:
            return False
    return True


def best(x, y, w, nEnd, nBetween, K):
    n = len(x)
    x = x - np.trunc(x.min())  # the fitter's shifted scale
    sites = [("o", a) for a in range(1, n + 1)] + [("g", j) for j in range(1, n)]
    sites.sort(key=lambda s: 2 * s[1] + (1 if s[0] == "g" else 0))
    out = None
    for combo in itertools.combinations(sites, K):
        if not admissible(n, nEnd, nBetween, combo):
            continue
        fixed = [x[s[1] - 1] if s[0] == "o" else None for s in combo]
        free = [i for i, s in enumerate(combo) if s[0] == "g"]
        bounds = [(x[combo[i][1] - 1], x[combo[i][1]]) for i in free]

        def taus_of(v):
            t = list(fixed)
            for i, val in zip(free, v):
                t[i] = val
            return t

        if not free:
            sse, v = fit(x, y, w, fixed), []
        else:
            m = {1: 41, 2: 21, 3: 9}[len(free)]
            grids = [np.linspace(a, b, m) for a, b in bounds]
            start = min(itertools.product(*grids), key=lambda v: fit(x, y, w, taus_of(v)))
            res = minimize(lambda v: fit(x, y, w, taus_of(v)), np.array(start), method="L-BFGS-B", bounds=bounds,
                           options={"ftol": 1e-15, "gtol": 1e-12})
            v = min([list(start), list(res.x)], key=lambda v: fit(x, y, w, taus_of(v)))
            sse = fit(x, y, w, taus_of(v))
        if out is None or sse < out[0]:
            out = (sse, taus_of(v))
    return out


def main():
    import os
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    with open("brute_force.txt", "w") as f:
        for name, nEnd, nBetween, K, x, y, w in cases():
            sse, taus = best(x, y, w, nEnd, nBetween, K)
            shift = np.trunc(x.min())
            f.write("case %s %d %d %d %d\n" % (name.replace(" ", "_"), nEnd, nBetween, K, len(x)))
            f.write("x " + " ".join("%.17g" % v for v in x) + "\n")
            f.write("y " + " ".join("%.17g" % v for v in y) + "\n")
            f.write("w " + " ".join("%.17g" % v for v in w) + "\n")
            f.write("fit %.12e " % sse + " ".join("%.10f" % (t + shift) for t in taus) + "\n")


if __name__ == "__main__":
    main()
