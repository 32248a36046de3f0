#!/usr/bin/python3
# Best placements of 0..4 trendknots, by brute force with numpy's QR, for
# the two small-standard-error cohorts of tests/support/LeastSquaresQR.h
# (regenerated here from the program's uniform stream, tests/data/mt_stream.py):
#   LogRatesNear75: rate = 75 exp(0.004 t - 0.012 (t - 11)+ + 0.009 (t - 21)+)
#                   + 2 se (u - 0.5), se = 0.0045 + 0.001 u, y = ln rate,
#                   w = (rate / se)^2 (near 3e8), seed 75;
#   SteepLinear:    y = 500 + 80 t - 50 (t - 14)+ - 45 (t - 22)+ + 2 se (u - 0.5),
#                   se = 0.04 + 0.02 u, w = 1 / se^2, seed 2000;
# t = 0..29 (years 1990..2019). Grid of the calculator with 2 observations
# kept from each end, 2 between trendknots and no midpoints: t = 2..27,
# next(g) = g + 3. SSE of a placement: the squared norm of the rotated
# response below row p of the QR of sqrt(w) X, X = [1, t, (t - tau_j)+].
# Output: small_error_reference.txt, "name k sse gap knot..." lines (knots
# as years; gap = the relative distance of the runner-up placement's SSE).
# Tolerance in the test: 1e-10 relative on the SSE, knots exact.
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from mt_stream import Gen  # noqa: E402


def log_rates():
    g = Gen(75)
    y, w = [], []
    for i in range(30):
        t = float(i)
        trend = 0.004 * t - 0.012 * max(t - 11.0, 0.0) + 0.009 * max(t - 21.0, 0.0)
        se = 0.0045 + 0.001 * g.u()
        rate = 75.0 * math.exp(trend) + 2.0 * se * (g.u() - 0.5)
        y.append(math.log(rate))
        w.append((rate / se) * (rate / se))
    return y, w


def steep_linear():
    g = Gen(2000)
    y, w = [], []
    for i in range(30):
        t = float(i)
        se = 0.04 + 0.02 * g.u()
        y.append(500.0 + 80.0 * t - 50.0 * max(t - 14.0, 0.0) - 45.0 * max(t - 22.0, 0.0) + 2.0 * se * (g.u() - 0.5))
        w.append(1.0 / (se * se))
    return y, w


def sse(t, y, sw, knots):
    cols = [np.ones_like(t), t] + [np.maximum(t - k, 0.0) for k in knots]
    A = np.column_stack(cols) * sw[:, None]
    q, _ = np.linalg.qr(A, mode="complete")
    r = (q.T @ (y * sw))[A.shape[1]:]
    return float(r @ r)


def placements(G, k, first=1):
    if k == 0:
        yield []
        return
    for g in range(first, G + 1):
        for rest in placements(G, k - 1, g + 3):
            yield [g] + rest


t = np.arange(30.0)
grid = t[2:28]
lines = []
for name, (y, w) in (("LogRatesNear75", log_rates()), ("SteepLinear", steep_linear())):
    y = np.array(y)
    sw = np.sqrt(np.array(w))
    for k in range(5):
        scored = sorted((sse(t, y, sw, [grid[g - 1] for g in p]), p) for p in placements(len(grid), k))
        best, p = scored[0]
        gap = (scored[1][0] - best) / best if len(scored) > 1 else 1.0
        knots = " ".join("%d" % (1990 + grid[g - 1]) for g in p)
        lines.append(("%s %d %.17g %.3g %s" % (name, k, best, gap, knots)).rstrip())
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "small_error_reference.txt")
with open(out, "w") as f:
    f.write("\n".join(lines) + "\n")
print("\n".join(lines))
