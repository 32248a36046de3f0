#!/usr/bin/python3
"""Writes selection_reference.txt: synthetic cohorts and the model selection
of each, computed here independently of the program (numpy only).

For every cohort: the exhaustive weighted least-squares search of k = 0..3
trendknots on the observed x values (two observations kept off each end and
two between trendknots), the model selected by BIC, by the weighted BIC and
by the sequential permutation test (200 permutations, the 1998 Mersenne
Twister seeding, shuffles of the weighted residuals of the null fit), with
the trendknots and slopes of the selected models and every test's
permutation p-value.

Tolerances used by the test: k and the trendknots exact (they are observed x
values), p-values exact (counts over 201 data sets), slopes and APCs 1e-9
relative, WBIC weights 1e-9.

For the log-scale cohorts also the empirical-quantile intervals of the
default session for the model the weighted BIC selects: 5001 data sets (the
observed one and 5000 responses drawn from the fitted line plus errors from
the empirical distribution of the whitened residuals, second variant, seed
10000, the same generator), each refitted by the exhaustive search; the
APC, AAPC (full range, last 10 observations) and trendknot limits are the
type-7 quantiles at 0.025 and 0.975 of the 5001 values, the p-values the sign
rule 2 min(#<0, #>=0) / 5001. Tolerance: limits 1e-8 relative, p-values
exact, trendknot limits exact (observed x values).

Run: /usr/bin/python3 make_selection_reference.py > selection_reference.txt
"""
import itertools
import math

import numpy as np

N_END, N_BETWEEN, MIN_K, MAX_K = 2, 2, 0, 3
N_PERM, SEED, ALPHA = 200, 8111, 0.05
N_RESAMPLES, EQ_SEED, EQ_LEVEL, LAST_N = 5001, 10000, 0.05, 10


class MT:
    """MT19937 with the 1998 seeding (x = 69069 x + 1, high halves)."""

    def __init__(self, seed):
        self.mt = [0] * 624
        s = seed & 0xFFFFFFFF
        for i in range(624):
            hi = s & 0xFFFF0000
            s = (69069 * s + 1) & 0xFFFFFFFF
            self.mt[i] = hi | ((s & 0xFFFF0000) >> 16)
            s = (69069 * s + 1) & 0xFFFFFFFF
        self.i = 624

    def next(self):
        if self.i >= 624:
            mt = self.mt
            for k in range(624):
                y = (mt[k] & 0x80000000) | (mt[(k + 1) % 624] & 0x7FFFFFFF)
                mt[k] = mt[(k + 397) % 624] ^ (y >> 1) ^ (0x9908B0DF if y & 1 else 0)
            self.i = 0
        y = self.mt[self.i]
        self.i += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        return y * 2.0 ** -32

    def index(self, lo, hi):
        return lo + int(self.next() * (hi - lo + 1))


def placements(n, k):
    # grid: observations N_END+1 .. n-N_END (1-based); a trendknot at
    # observation i forces the next beyond observation i + N_BETWEEN.
    grid = list(range(N_END + 1, n - N_END + 1))
    for c in itertools.combinations(grid, k):
        if all(c[j + 1] - c[j] >= N_BETWEEN + 1 for j in range(k - 1)):
            yield c


def design(x, knots):
    cols = [np.ones_like(x), x] + [np.maximum(x - t, 0.0) for t in knots]
    return np.column_stack(cols)


def best_fit(x, Y, w, k):
    """Smallest weighted SSE over placements for every column of Y; the
    placement and coefficients of column 0."""
    sw = np.sqrt(w)
    best = np.full(Y.shape[1], np.inf)
    bestc, bestb = None, None
    for c in placements(len(x), k):
        knots = [x[i - 1] for i in c]
        Xw = design(x, knots) * sw[:, None]
        Yw = Y * sw[:, None]
        b, *_ = np.linalg.lstsq(Xw, Yw, rcond=None)
        sse = ((Yw - Xw @ b) ** 2).sum(axis=0)
        if sse[0] < best[0]:
            bestc, bestb = knots, b[:, 0]
        best = np.minimum(best, sse)
    return best, bestc, bestb


def best_fits(x, Y, w, k):
    """For every column of Y: the trendknots and segment slopes of its
    smallest weighted SSE (first placement found on ties)."""
    sw = np.sqrt(w)
    m = Y.shape[1]
    best = np.full(m, np.inf)
    knots = np.zeros((m, k))
    slopes = np.zeros((m, k + 1))
    Yw = Y * sw[:, None]
    for c in placements(len(x), k):
        kn = [x[i - 1] for i in c]
        Xw = design(x, kn) * sw[:, None]
        b, *_ = np.linalg.lstsq(Xw, Yw, rcond=None)
        sse = ((Yw - Xw @ b) ** 2).sum(axis=0)
        better = sse < best
        best[better] = sse[better]
        knots[better] = kn
        s = np.cumsum(b[1:, :], axis=0).T  # slope, slope + d1, ...
        slopes[better] = s[better]
    return knots, slopes


def type7(v, p):
    v = np.sort(v)
    n = len(v)
    h = n * p + (1 - p)
    j = math.floor(h)
    g = h - j
    lo, hi = min(max(j, 1), n), min(max(j + 1, 1), n)
    return (1 - g) * v[lo - 1] + g * v[hi - 1]


def sign_p(v):
    c = int((v < 0).sum())
    if not (len(v) * 0.5 > c):
        c = len(v) - c
    return 2.0 * c / len(v)


def aapc_value(lo, hi, xmin, xmax, knots, slopes):
    T = [xmin] + list(knots) + [xmax]
    T[0] = min(lo, hi, min(T))
    T[-1] = max(lo, hi, max(T))
    lengths = [max(0.0, min(hi, T[i + 1]) - max(lo, T[i])) for i in range(len(T) - 1)]
    total = sum(lengths)
    return sum(s * l / total for s, l in zip(slopes, lengths))


def eq_intervals(x, y, w, k, knots, b):
    """Limits of the default session's empirical-quantile intervals."""
    n = len(x)
    se = 1.0 / np.sqrt(w)
    f = fitted(x, knots, b)
    r = np.sort((y - f) / se)
    nr = len(r)
    lq, uq = type7(r, 0.25), type7(r, 0.75)
    med = np.median(r)
    D = 5.189 * np.median(np.abs(r - med))
    wid = (2.0 / nr) * (uq - lq)
    V = np.concatenate([[med - D if med - D < r[0] else r[0] - wid], r,
                        [med + D if r[-1] < med + D else r[-1] + wid]])
    mt = MT(EQ_SEED)
    Y = np.empty((n, N_RESAMPLES - 1))
    for col in range(N_RESAMPLES - 1):
        for i in range(n):
            pos = mt.next() * (nr + 1)
            j = int(math.floor(pos)) + 1
            t = pos - j
            Y[i, col] = f[i] + se[i] * (V[j - 1] + (V[j] - V[j - 1]) * t)
    rk, rs = best_fits(x, Y, w, k)
    obs = np.array(segments(knots, b))
    allS = np.vstack([obs[None, :], rs])
    allK = np.vstack([np.array(knots, dtype=float)[None, :], rk])
    a = EQ_LEVEL
    out = {}
    out["eq_apc"] = []
    for s in range(k + 1):
        v = allS[:, s]
        out["eq_apc"] += [100 * (math.exp(type7(v, a / 2)) - 1), 100 * (math.exp(type7(v, 1 - a / 2)) - 1), sign_p(v)]
    out["eq_aapc"] = []
    for lo, hi in ((x[0], x[-1]), (x[-LAST_N], x[-1])):
        v = np.array([aapc_value(lo, hi, x[0], x[-1], allK[i], allS[i]) for i in range(N_RESAMPLES)])
        out["eq_aapc"] += [100 * (math.exp(type7(v, a / 2)) - 1), 100 * (math.exp(type7(v, 1 - a / 2)) - 1), sign_p(v)]
    out["eq_tau"] = []
    for j in range(k):
        v = allK[:, j]
        out["eq_tau"] += [type7(v, a / 2), type7(v, 1 - a / 2)]
    return out


def segments(knots, b):
    slopes = [b[1]]
    for j in range(len(knots)):
        slopes.append(slopes[-1] + b[2 + j])
    return slopes


def fitted(x, knots, b):
    return design(x, knots) @ b


def partial_r2(x, y, w, knots):
    # R is unchanged by a shift of x; calendar years are shifted first, or
    # M'M would be too close to singular to keep more than 7 digits.
    c = math.trunc(x.min())
    x = x - c
    knots = [t - c for t in knots]
    sw = np.sqrt(w)
    K = len(knots)
    R = []
    for i in range(K):
        lo = x.min() - 1.0 if i == 0 else knots[i - 1]
        hi = knots[i + 1] if i < K - 1 else x.max()
        sel = (x > lo) & (x <= hi)
        if not sel.any():
            R.append(0.0)
            continue
        M = np.column_stack([np.ones(sel.sum()), x[sel]]) * sw[sel, None]
        Yv = y[sel] * sw[sel]
        Z = np.maximum(x[sel] - knots[i], 0.0) * sw[sel]
        Q = np.eye(sel.sum()) - M @ np.linalg.pinv(M.T @ M) @ M.T
        den = (Z @ Q @ Z) * (Yv @ Q @ Yv)
        R.append((Yv @ Q @ Z) ** 2 / den if den > 0 else 0.0)
    return R


def analyse(name, log, x, y, w):
    n = len(x)
    fits = {k: best_fit(x, y[:, None], w, k) for k in range(MIN_K, MAX_K + 1)}
    bic, wbic, weight = {}, {}, {}
    for k, (sse, knots, b) in fits.items():
        bic[k] = math.log(sse[0] / n) + math.log(n) * (2 * k + 2) / n
        wk = max(partial_r2(x, y, w, knots)) if k > 0 else 0.0
        weight[k] = wk
        wbic[k] = math.log(sse[0] / n) + math.log(n) * ((2 + wk) * k + 2) / n
    kb = min(bic, key=lambda k: (bic[k], k))
    kw = min(wbic, key=lambda k: (wbic[k], k))

    # Sequential permutation test.
    mt = MT(SEED)
    sw = np.sqrt(w)
    tests = []
    k0, k1 = MIN_K, MAX_K
    while k0 < k1:
        _, knots0, b0 = fits[k0]
        f = fitted(x, knots0, b0)
        e = (y - f) * sw
        Y = np.empty((n, N_PERM + 1))
        Y[:, 0] = y
        for j in range(1, N_PERM + 1):
            for i in range(1, n):
                r = mt.index(i, n)
                e[i - 1], e[r - 1] = e[r - 1], e[i - 1]
            Y[:, j] = f + e / sw
        s0, _, _ = best_fit(x, Y, w, k0)
        s1, _, _ = best_fit(x, Y, w, k1)
        dfn, dfd = 2 * (k1 - k0), n - (2 * k1 + 2)
        F = ((s0 - s1) / s1) * (dfd / dfn)
        count = int(((F > F[0]) | (np.abs(F - F[0]) < 2.220446049250313e-16)).sum())
        p = count / (N_PERM + 1)
        level = ALPHA / (MAX_K - k0)
        tests.append((k0, k1, count))
        if level >= p:
            k0 += 1
        else:
            k1 -= 1
    kp = k0

    print(f"cohort {name} {int(log)} {n}")
    print("x " + " ".join(repr(float(v)) for v in x))
    print("y " + " ".join(repr(float(v)) for v in y))
    print("w " + " ".join(repr(float(v)) for v in w))
    for label, k in (("bic", kb), ("wbic", kw), ("perm", kp)):
        _, knots, b = fits[k]
        print(f"{label}_k {k}")
        print(f"{label}_knots " + " ".join(repr(float(t)) for t in knots))
        print(f"{label}_slopes " + " ".join(repr(float(s)) for s in segments(knots, b)))
    print("weights " + " ".join(repr(float(weight[k])) for k in range(MIN_K, MAX_K + 1)))
    print("tests " + " ".join(f"{a} {b} {c}" for a, b, c in tests))
    if log:
        _, knots, b = fits[kw]
        for key, vals in eq_intervals(x, y, w, kw, knots, b).items():
            print(key + " " + " ".join(repr(float(v)) for v in vals))
    print("end")


def main():
    rng = np.random.default_rng(20240517)
    years = np.arange(1995.0, 2017.0)  # 22 observations
    t = years - years[0]
    # One clear join, log scale, given standard errors.
    mu = 4.0 + 0.03 * t - 0.07 * np.maximum(t - 10, 0)
    se = 0.02 + 0.01 * rng.random(len(t))
    analyse("one_join_log_se", True, years, mu + rng.normal(0, se), 1.0 / se ** 2)
    # Two joins, linear scale, constant variance.
    mu = 50 + 2.0 * t - 5.0 * np.maximum(t - 7, 0) + 6.0 * np.maximum(t - 15, 0)
    analyse("two_joins_linear", False, years, mu + rng.normal(0, 0.8, len(t)), np.ones(len(t)))
    # No join, log scale, constant variance.
    mu = 3.0 - 0.02 * t
    analyse("no_join_log", True, years, mu + rng.normal(0, 0.03, len(t)), np.ones(len(t)))
    # Two joins, log scale, given standard errors.
    mu = 2.5 + 0.05 * t - 0.09 * np.maximum(t - 6, 0) + 0.08 * np.maximum(t - 14, 0)
    se = 0.015 + 0.02 * rng.random(len(t))
    analyse("two_joins_log_se", True, years, mu + rng.normal(0, se), 1.0 / se ** 2)


if __name__ == "__main__":
    main()
