#!/usr/bin/python3
"""Reference joint fits of two stacked cohorts for the two-group tests.

For each model (coincident: columns 1, x; parallel: first-cohort indicator,
second-cohort indicator, x) and k = 1, 2 trendknots, every admissible
placement on the grid is fitted by weighted least squares (numpy lstsq on
sqrt(w)-scaled rows); the placement with the smallest weighted SSE wins
(first found on ties, placements in lexicographic order). Printed per case:
type k SSE, the trendknots, and the coefficients in the calculator's layout
(first-segment intercepts, later segment intercepts of the first cohort,
segment slopes, slope changes).

The data are deterministic (no random numbers), built the same way in the
test: m = 12 observations per cohort at x = 0..11, nEnd = 2, nBetween = 2,
nMid = 1.
Tolerance used by the test: 1e-9 relative on SSE and coefficients, 1e-12
absolute on trendknots.
"""
import math
import numpy as np

m, nEnd, nBetween, nMid = 12, 2, 2, 1
x = np.arange(m, dtype=float)


def cohort(c):
    y, w = [], []
    for i in range(m):
        xi = x[i]
        base = 2.0 + 0.30 * xi - 0.55 * max(xi - 6.5, 0.0)
        noise = 0.05 * math.sin(1.7 * (i + 1) + 0.9 * c) + 0.03 * math.cos(0.6 * (i + 1) * (c + 1))
        y.append(base + 0.4 * c + noise)
        w.append(1.0 / (0.5 + 0.1 * (i + 1) + 0.05 * c))
    return np.array(y), np.array(w)


y1, w1 = cohort(0)
y2, w2 = cohort(1)
Y = np.concatenate([y1, y2])
Wt = np.concatenate([w1, w2])
X = np.concatenate([x, x])

# Grid from the first cohort's x: interval i (1-based) = nEnd..m-nEnd, points
# x_i + j step, j from 1 in the first interval, else from 0.
grid, nxt = [], []
q = nMid + 1
for i in range(nEnd, m - nEnd + 1):
    xi, step = x[i - 1], (x[i] - x[i - 1]) / q
    for j in range(1 if i == nEnd else 0, nMid + 1):
        grid.append(xi + j * step)
        nxt.append((i - nEnd + nBetween) * q + 1)
G = len(grid)


def placements(k):
    if k == 1:
        for g in range(1, G + 1):
            yield (g,)
    else:
        for g1 in range(1, G + 1):
            for g2 in range(nxt[g1 - 1], G + 1):
                yield (g1, g2)


def fit(mb, taus):
    cols = []
    if mb == 2:
        cols.append(np.ones(2 * m))
    else:
        cols.append(np.concatenate([np.ones(m), np.zeros(m)]))
        cols.append(np.concatenate([np.zeros(m), np.ones(m)]))
    cols.append(X)
    for t in taus:
        cols.append(np.maximum(X - t, 0.0))
    D = np.column_stack(cols)
    s = np.sqrt(Wt)
    beta, *_ = np.linalg.lstsq(D * s[:, None], Y * s, rcond=None)
    r = Y - D @ beta
    return float(np.sum(Wt * r * r)), beta


for mb, name in ((2, "coincident"), (3, "parallel")):
    for k in (1, 2):
        best = None
        for pl in placements(k):
            taus = [grid[g - 1] for g in pl]
            sse, beta = fit(mb, taus)
            if best is None or sse < best[0]:
                best = (sse, taus, beta)
        sse, taus, beta = best
        h = beta[mb:]
        slope0 = beta[mb - 1]
        inter = list(beta[: mb - 1])
        a = beta[0]
        later = []
        for j in range(k):
            a = a - h[j] * taus[j]
            later.append(a)
        slopes = [slope0 + sum(h[: j]) for j in range(k + 1)]
        param = inter + later + slopes + list(h)
        print(name, k, repr(sse))
        print(" ".join(repr(t) for t in taus))
        print(" ".join(repr(float(v)) for v in param))
