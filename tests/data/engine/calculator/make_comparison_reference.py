#!/usr/bin/python3
"""Reference of the whole two-cohort comparison test (selection and the
permutation F test), computed outside the project with numpy and scipy.

The pair is the one of make_twogroup_reference.py (m = 12 per cohort at x =
0..11, weights w), grid nEnd = 2, nBetween = 2, nMid = 1, k = 0..2. Fits are
weighted least squares by brute force over the admissible placements
(smallest weighted SSE per data set). Model forms: coincident (1, x), parallel
(first-cohort indicator, second-cohort indicator, x), each cohort alone (1, x).

Selection by permutation tests: the generator is MT19937 seeded with 7 (the
69069 initialiser; u = 32 bits x 2^-32). (k0, k1) = (0, 2); each test builds
P - 1 = 99 data sets from e = sqrt(w) r of the joint k0 fit: e is shuffled in
place (for i = 1..2m-1, j = i + trunc(u (2m - i + 1)), swap i, j; each
shuffle continues from the previous order), data set = f + e / sqrt(w).
F_i = ((SSE0_i - SSE1_i) / SSE1_i) (dfd / dfn), dfn = 2 (k1 - k0), dfd = 2m -
b - 2 k1 (b = 2 or 3 base columns); p = #{F_i >= F_1} / P; level alpha /
(kmax - k0), alpha = 0.05; level < p lowers k1, else k0 rises.

Comparison test at kT = the selection: the stream runs on; Q - 1 = 99 data
sets from e of the joint kT fit, each after one more exchange shuffle (for i
= 1..m: when 1 + trunc(2u) is 2, swap e_i and e_(i+m)). Each data set is
fitted jointly and each cohort alone (its rows, its weights) with kT
trendknots. F_i = ((SSE0_i - S_i) / S_i) (dfd / dfn), S = SSE1 + SSE2, dfn =
2 pA - p0, with pA = 2k + 2, p0 = 2k + 2 (coincident) or
2k + 3 (parallel), dfd = 2m - 2 pA; F below 1e-8 counts as 0;
PermPVal = #{F_i >= F_1} / Q; pF = scipy.stats.f.sf(F_1, dfn, dfd).

Output (comparison_reference.txt), per type a block:
  type <coincident|parallel>
  seltest <k0> <k1> <F> <p>      one line per selection test, in order
  best <k>
  comparison <dfn> <dfd> <F> <pF> <PermPVal>
  gap <smallest relative distance of a permuted F to the observed one>
Tolerances used by the test: k, df and permutation p-values exact (the
gaps are far above rounding); F 1e-9 relative; pF 1e-9 absolute.
"""
import math
import os
import sys

import numpy as np
from scipy import stats

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from mt_stream import Gen  # noqa: E402

m, nEnd, nBetween, nMid = 12, 2, 2, 1
KMIN, KMAX = 0, 2
P, Q = 100, 100
ALPHA = 0.05
SEED = 7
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


grid, nxt = [], []
qq = nMid + 1
for i in range(nEnd, m - nEnd + 1):
    xi, step = x[i - 1], (x[i] - x[i - 1]) / qq
    for j in range(1 if i == nEnd else 0, nMid + 1):
        grid.append(xi + j * step)
        nxt.append((i - nEnd + nBetween) * qq + 1)
G = len(grid)


def placements(k):
    if k == 0:
        yield ()
    elif k == 1:
        for g in range(1, G + 1):
            yield (grid[g - 1],)
    else:
        for g1 in range(1, G + 1):
            for g2 in range(nxt[g1 - 1], G + 1):
                yield (grid[g1 - 1], grid[g2 - 1])


def base_columns(form):
    if form == "coincident":
        return [np.ones(2 * m)], np.concatenate([x, x])
    if form == "parallel":
        return [np.concatenate([np.ones(m), np.zeros(m)]), np.concatenate([np.zeros(m), np.ones(m)])], \
            np.concatenate([x, x])
    return [np.ones(m)], x


def best_fit(form, k, Y, w):
    """Smallest weighted SSE per column of Y; fitted values of column 0."""
    cols0, xx = base_columns(form)
    s = np.sqrt(w)
    best = np.full(Y.shape[1], np.inf)
    fit0 = None
    for taus in placements(k):
        D = np.column_stack(cols0 + [xx] + [np.maximum(xx - t, 0.0) for t in taus])
        beta, *_ = np.linalg.lstsq(D * s[:, None], Y * s[:, None], rcond=None)
        R = Y - D @ beta
        sse = (w[:, None] * R * R).sum(axis=0)
        if sse[0] < best[0]:
            fit0 = D @ beta[:, 0]
        best = np.minimum(best, sse)
    return best, fit0


y1, w1 = cohort(0)
y2, w2 = cohort(1)
Y = np.concatenate([y1, y2])
W = np.concatenate([w1, w2])
sw = np.sqrt(W)

with open("comparison_reference.txt", "w") as out:
    for form in ("coincident", "parallel"):
        b = 2 if form == "coincident" else 3
        gen = Gen(SEED)
        out.write("type %s\n" % form)
        gaps = []
        fits = {k: best_fit(form, k, Y.reshape(-1, 1), W) for k in range(KMIN, KMAX + 1)}
        k0, k1 = KMIN, KMAX
        while k0 < k1:
            f = fits[k0][1]
            e = list(sw * (Y - f))
            cols = [Y]
            n2 = 2 * m
            for _ in range(P - 1):
                for i in range(1, n2):
                    j = i + int(math.trunc(gen.u() * (n2 - i + 1)))
                    e[i - 1], e[j - 1] = e[j - 1], e[i - 1]
                cols.append(f + np.array(e) / sw)
            Ys = np.column_stack(cols)
            s0, _ = best_fit(form, k0, Ys, W)
            s1, _ = best_fit(form, k1, Ys, W)
            dfn, dfd = 2 * (k1 - k0), 2 * m - b - 2 * k1
            F = ((s0 - s1) / s1) * (dfd / dfn)
            p = np.count_nonzero(F >= F[0]) / P
            gaps.append(np.min(np.abs(F[1:] - F[0])) / abs(F[0]))
            out.write("seltest %d %d %.17g %.17g\n" % (k0, k1, F[0], p))
            level = ALPHA / (KMAX - k0)
            if level < p:
                k1 -= 1
            else:
                k0 += 1
        best = k0
        out.write("best %d\n" % best)

        kT = best
        f = fits[kT][1]
        e = list(sw * (Y - f))
        cols = [Y]
        for _ in range(Q - 1):
            for i in range(1, m + 1):
                if 1 + int(math.trunc(gen.u() * 2.0)) == 2:
                    e[i - 1], e[i - 1 + m] = e[i - 1 + m], e[i - 1]
            cols.append(f + np.array(e) / sw)
        Ys = np.column_stack(cols)
        s0, _ = best_fit(form, kT, Ys, W)
        s1, _ = best_fit("one", kT, Ys[:m], w1)
        s2, _ = best_fit("one", kT, Ys[m:], w2)
        pA = 2 * kT + 2
        p0 = pA if form == "coincident" else 2 * kT + 3
        dfn, dfd = 2 * pA - p0, 2 * m - 2 * pA
        S = s1 + s2
        F = ((s0 - S) / S) * (dfd / dfn)
        F = np.where(F < 1e-8, 0.0, F)
        perm = np.count_nonzero(F >= F[0]) / Q
        gaps.append(np.min(np.abs(F[1:] - F[0])) / abs(F[0]))
        out.write("comparison %d %d %.17g %.17g %.17g\n" % (dfn, dfd, F[0], stats.f.sf(F[0], dfn, dfd), perm))
        out.write("gap %.3g\n" % min(gaps))
