#!/usr/bin/python3
"""Reference of the multiple-group comparability test, computed outside the
project with numpy and scipy.

Two groups of 16 observations (x = 1990..2005, unit weights, the y values
below, deterministic). Settings: identical model (one intercept), K = 0..2,
BIC selection ln(Q/n) + (2K + 2) ln(n)/n per slot (slot 0 the two groups
stacked, slot r group r; ties keep the smaller K), grid lNEnd = 2, lNBetwn =
2, lNMidpt = 0: candidates are the distinct x(3) .. x(m - 2), consecutive
trendknots at grid indices g, h need h >= g + lNBetwn + 1. Every fit is a
brute force over the admissible placements with numpy's lstsq.

k+ = the largest selected K. The combined fit with k+ trendknots gives the
fitted values f and residuals e. NP - 1 permuted data sets: the generator is
seeded with 7160 (MT19937 with the 69069 initialiser, u = 32 bits x 2^-32);
for every data set e is shuffled once more in place within each group
(positions ordered by x; for i = 1..m-1, j = trunc(u (m - i + 1) + i), swap
i and j; the groups in order), and the data set is f + e. Each slot is
fitted with k+ trendknots to every data set. With S_s(j) the SSE of slot s
for data set j (j = 1 the observed data) and D = S_1 + S_2:
F_j = ((S_0 - D) / df1) / (D / df2), df1 = q (2k + 2) - 2 - 2k,
df2 = N - q (2k + 2); p = #{F_j >= F_1} / NP; pF = scipy.stats.f.sf.

Output (multiple_group_reference.txt), key value lines:
  y1, y2 <16 values>; nperm NP; selected <K of slots 0, 1, 2>; kplus;
  df1 df2; sse <S_s(1) of slots 0, 1, 2>; f F_1; pf pF; p p-value;
  perm <j> <S_0(j) S_1(j) S_2(j)> for j = 2..NP.
Tolerances used by the test: selections, df and p-value exact (the smallest
relative gap between a permuted F and F_1 is printed as "gap" and is far
above rounding); SSE and F 1e-9 relative; pF 1e-9 absolute.
"""
import itertools
import math
import os
import sys

import numpy as np
from scipy import stats

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from mt_stream import Gen  # noqa: E402

N1 = 16
X = np.arange(1990, 1990 + N1, dtype=float)
KMAX = 2
E, B = 2, 2
NP = 60
SEED = 7160


def group_y(g):
    t = X - X[0]
    if g == 0:
        base = 3.0 + 0.05 * t - 0.09 * np.maximum(t - 8, 0)
    else:
        base = 3.005 + 0.0505 * t - 0.09 * np.maximum(t - 8, 0)
    noise = 0.02 * np.sin(1.3 * (t + 1) + 0.7 * g) + 0.012 * np.cos(0.45 * (t + 1) * (g + 2))
    return base + noise


def placements(K):
    grid = X[E:N1 - E]
    ng = len(grid)
    for idx in itertools.combinations(range(1, ng + 1), K):
        if all(idx[k + 1] >= idx[k] + B + 1 for k in range(K - 1)):
            yield [grid[g - 1] for g in idx]


def design(x, taus):
    cols = [np.ones(len(x)), x - X[0]]
    for t in taus:
        cols.append(np.maximum(x - t, 0.0))
    return np.column_stack(cols)


def best_fit(x, K, Y):
    """Smallest SSE per column of Y over the placements; fitted column 0."""
    best = np.full(Y.shape[1], np.inf)
    fit0 = None
    for taus in placements(K):
        A = design(x, taus)
        coef, *_ = np.linalg.lstsq(A, Y, rcond=None)
        R = Y - A @ coef
        sse = (R * R).sum(axis=0)
        if sse[0] < best[0]:
            fit0 = A @ coef[:, 0]
        best = np.minimum(best, sse)
    return best, fit0


y = [group_y(0), group_y(1)]
xs = [X, np.concatenate([X, X]), X, X]
slot_x = [np.concatenate([X, X]), X, X]
slot_y = [np.concatenate(y), y[0], y[1]]
n = [len(v) for v in slot_y]

selected = []
for s in range(3):
    bic = []
    for K in range(KMAX + 1):
        q, _ = best_fit(slot_x[s], K, slot_y[s].reshape(-1, 1))
        bic.append(math.log(q[0] / n[s]) + (2 * K + 2) * math.log(n[s]) / n[s])
    k = 0
    for K in range(1, KMAX + 1):
        if bic[K] < bic[k]:
            k = K
    selected.append(k)
kplus = max(selected)

_, f = best_fit(slot_x[0], kplus, slot_y[0].reshape(-1, 1))
e = list(slot_y[0] - f)
gen = Gen(SEED)
groups = [list(range(1, N1 + 1)), list(range(N1 + 1, 2 * N1 + 1))]
cols = [slot_y[0]]
for _ in range(NP - 1):
    for pos in groups:
        m = len(pos)
        for i in range(1, m):
            j = int(gen.u() * (m - i + 1) + i)
            if j != i:
                a, b = pos[i - 1] - 1, pos[j - 1] - 1
                e[a], e[b] = e[b], e[a]
    cols.append(f + np.array(e))
Ys = np.column_stack(cols)
S = [best_fit(slot_x[0], kplus, Ys)[0], best_fit(X, kplus, Ys[:N1])[0], best_fit(X, kplus, Ys[N1:])[0]]
q = 2
df1 = q * (2 * kplus + 2) - 2 - 2 * kplus
df2 = 2 * N1 - q * (2 * kplus + 2)
D = S[1] + S[2]
F = np.where(D > 0, ((S[0] - D) / df1) / (D / df2), 0.0)
p = np.count_nonzero(F >= F[0]) / NP
gap = np.min(np.abs(F[1:] - F[0])) / abs(F[0])

with open("multiple_group_reference.txt", "w") as out:
    out.write("y1 " + " ".join("%.17g" % v for v in y[0]) + "\n")
    out.write("y2 " + " ".join("%.17g" % v for v in y[1]) + "\n")
    out.write("nperm %d\n" % NP)
    out.write("selected %d %d %d\n" % tuple(selected))
    out.write("kplus %d\n" % kplus)
    out.write("df %d %d\n" % (df1, df2))
    out.write("sse %.17g %.17g %.17g\n" % (S[0][0], S[1][0], S[2][0]))
    out.write("f %.17g\n" % F[0])
    out.write("pf %.17g\n" % stats.f.sf(F[0], df1, df2))
    out.write("p %.17g\n" % p)
    out.write("gap %.3g\n" % gap)
    for j in range(1, NP):
        out.write("perm %d %.17g %.17g %.17g\n" % (j + 1, S[0][j], S[1][j], S[2][j]))
