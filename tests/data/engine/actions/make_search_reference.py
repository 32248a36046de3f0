#!/usr/bin/python3
# Brute-force reference of the trendknot search: for each cohort and each k,
# every placement of k trendknots on the grid (the distinct x values without
# the first and last two, each trendknot at least three grid points after the
# previous one) is fitted by weighted least squares with numpy's lstsq, and
# the placement of smallest weighted SSE is written with its SSE.
# Output: search_reference.txt. Expected agreement: the trendknots exactly,
# the SSE to 1e-9 relative.
import itertools
import numpy as np

rng = np.random.default_rng(20240613)
lines = []
cohorts = [
    # n, level, slope, list of (knot, slope change), noise sd
    (14, 0.5, 0.03, [(7.0, -0.06)], 0.02),
    (16, -1.0, -0.01, [(5.0, 0.05), (11.0, -0.08)], 0.03),
    (18, 2.0, 0.00, [(6.0, 0.04), (10.0, -0.07), (14.0, 0.05)], 0.02),
    (15, 0.0, 0.02, [], 0.05),
]
for ci, (n, level, slope, knots, sd) in enumerate(cohorts):
    x = np.arange(1, n + 1, dtype=float)
    y = level + slope * x
    for t, d in knots:
        y = y + d * np.maximum(x - t, 0.0)
    y = y + sd * rng.standard_normal(n)
    w = 1.0 / rng.uniform(0.5, 2.0, n)
    grid = x[2:n - 2]
    G = len(grid)
    lines.append("cohort %d %d" % (ci, n))
    lines.append("x " + " ".join("%.17g" % v for v in x))
    lines.append("y " + " ".join("%.17g" % v for v in y))
    lines.append("w " + " ".join("%.17g" % v for v in w))
    sw = np.sqrt(w)
    for k in range(0, 4):
        best = None
        for T in itertools.combinations(range(G), k):
            if any(T[j + 1] < T[j] + 3 for j in range(k - 1)):
                continue
            cols = [np.ones(n), x] + [np.maximum(x - grid[g], 0.0) for g in T]
            X = np.column_stack(cols)
            beta, *_ = np.linalg.lstsq(X * sw[:, None], y * sw, rcond=None)
            e = y - X @ beta
            sse = float(np.sum(w * e * e))
            if best is None or sse < best[0]:
                best = (sse, T)
        lines.append("k %d sse %.17g tau %s" % (k, best[0], " ".join("%d" % (g + 1) for g in best[1])))
open("search_reference.txt", "w").write("\n".join(lines) + "\n")
