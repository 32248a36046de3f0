#!/usr/bin/python3
"""Reference selections of the model-selection fit for a table of cohorts.

For each cohort (one group, x = 1990..2009, unit weights) this script fits
every number of trendknots K = 0..2 by brute force over the admissible
placements of the grid (lNEnd = 2, lNBetwn = 2, lNMidpt = 0: candidates are
the distinct x(3) .. x(m - 2); consecutive trendknots at grid indices g, h need
h >= g + lNBetwn + 1), scores them with the BIC ln(Q/n) + (2K + 2) ln(n)/n
(ties keep the smaller K), and runs the sequential permutation procedure with
alpha = 0.05 and nPerm = 200 data sets per test: test (K0, K1) at level
alpha / (Kmax - K0); permuted responses are the K0 fit plus the K0 residuals
shuffled in place (forward Fisher-Yates, j = trunc(u (n - i + 1) + i) for
i = 1..n-1, continuing from the previous order); R = Q0 / Q1; p = #{R_j >=
R_0} / nPerm; reject when p <= level. The uniform draws u are the Mersenne
Twister MT19937 (Python's own generator, loaded with the 69069 seeding of
the 624 words) times 2^-32, seeded with 4357 + cohort.

Output (best_model_cohorts.txt): one block per cohort:
  cohort <c> seed <s>
  y <20 values>
  sse <Q for K = 0, 1, 2>
  bic <selected K>
  perm <selected K> <p-values of the tests run, in order>
Tolerances used by the test: SSE relative 1e-9; selections exact; p-values
exact (counts of a ratio comparison, no ties in these data).
"""
import itertools
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from mt_stream import Gen  # noqa: E402

N = 20
X = np.arange(1990, 2010, dtype=float)
KMAX = 2
NPERM = 200
ALPHA = 0.05
E, B = 2, 2


def placements(K):
    grid = X[E:N - E]  # x(3) .. x(m - 2), 1-based
    ng = len(grid)
    out = []
    for idx in itertools.combinations(range(1, ng + 1), K):
        if all(idx[k + 1] >= idx[k] + B + 1 for k in range(K - 1)):
            out.append([grid[g - 1] for g in idx])
    return out


def design(taus):
    cols = [np.ones(N), X - X[0]]
    for t in taus:
        cols.append(np.maximum(X - t, 0.0))
    return np.column_stack(cols)


def best_fit(K, Y):
    """Smallest SSE per column of Y over the placements; fit of column 0."""
    best = np.full(Y.shape[1], np.inf)
    fit0 = None
    for taus in placements(K):
        A = design(taus)
        coef, *_ = np.linalg.lstsq(A, Y, rcond=None)
        R = Y - A @ coef
        sse = (R * R).sum(axis=0)
        if sse[0] < best[0]:
            fit0 = A @ coef[:, 0]
        best = np.minimum(best, sse)
    return best, fit0


def shuffle(gen, v):
    n = len(v)
    for i in range(1, n):
        j = int(gen.u() * (n - i + 1) + i)
        v[i - 1], v[j - 1] = v[j - 1], v[i - 1]


def cohorts():
    rs = np.random.RandomState(2024)
    shapes = [
        lambda x: 0.02 * x,
        lambda x: 0.05 * x - 0.09 * np.maximum(x - 8, 0),
        lambda x: 0.01 * x + 0.12 * np.maximum(x - 6, 0) - 0.2 * np.maximum(x - 13, 0),
        lambda x: -0.03 * x,
        lambda x: 0.04 * x - 0.05 * np.maximum(x - 11, 0),
        lambda x: 0.0 * x + 0.1 * np.maximum(x - 9, 0),
    ]
    noise = [0.05, 0.04, 0.03, 0.08, 0.03, 0.06]
    for c, (f, s) in enumerate(zip(shapes, noise)):
        t = X - X[0]
        yield c, 3.0 + f(t) + s * rs.standard_normal(N)


with open("best_model_cohorts.txt", "w") as out:
    for c, y in cohorts():
        seed = 4357 + c
        Y = y.reshape(-1, 1)
        fits = [best_fit(K, Y) for K in range(KMAX + 1)]
        Q = [f[0][0] for f in fits]
        bic = [np.log(q / N) + (2 * K + 2) * np.log(N) / N for K, q in enumerate(Q)]
        kbic = 0
        for K in range(1, KMAX + 1):
            if bic[K] < bic[kbic]:
                kbic = K
        gen = Gen(seed)
        K0, K1 = 0, KMAX
        pvals = []
        while K0 < K1:
            level = ALPHA / (KMAX - K0)
            pred = fits[K0][1]
            e = list(y - pred)
            cols = [y]
            for _ in range(NPERM - 1):
                shuffle(gen, e)
                cols.append(pred + np.array(e))
            Ys = np.column_stack(cols)
            q0, _ = best_fit(K0, Ys)
            q1, _ = best_fit(K1, Ys)
            q0[0], q1[0] = Q[K0], Q[K1]
            R = np.where(q1 > 0, q0 / q1, 0.0)
            p = np.count_nonzero(R >= R[0]) / NPERM
            pvals.append(p)
            if p <= level:
                K0 += 1
            else:
                K1 -= 1
        out.write("cohort %d seed %d\n" % (c, seed))
        out.write("y " + " ".join("%.17g" % v for v in y) + "\n")
        out.write("sse " + " ".join("%.17g" % v for v in Q) + "\n")
        out.write("bic %d\n" % kbic)
        out.write("perm %d " % K0 + " ".join("%.17g" % p for p in pvals) + "\n")
