#!/usr/bin/python3
"""Writes distribution_reference.txt: reference values of the F, t, normal and
chi-square distributions and of ln Gamma, computed with scipy.

Each line: kind arg1 arg2 arg3 expected reltol   (kinds are described in
README.md; reltol is the relative tolerance the test allows for that row).
Run from this folder: /usr/bin/python3 make_distribution_reference.py
"""
import math
from decimal import Decimal, getcontext
from scipy import optimize, stats, special

dfs = [1, 2, 3, 5, 8, 10, 15, 30, 60, 100, 250, 1000, 10000]
tails = [0.5, 0.25, 0.05, 1e-2, 1e-4, 1e-6, 1e-9, 1e-12]
rows = []

QTOL = 1e-6    # quantiles: the searches carry about eight digits
PTOL = 1e-12   # tail probabilities and ln Gamma

def row(kind, a, b, c, v, tol):
    rows.append("%s %.17g %.17g %.17g %.17g %.3g" % (kind, a, b, c, v, tol))

def f_quantile(p, d1, d2):
    # scipy's own F inverse loses digits in far tails; solve its tail instead.
    q = 1.0 - p
    if q < 0.5:
        g = lambda x: stats.f.logsf(x, d1, d2) - math.log(q)
    else:
        g = lambda x: stats.f.logcdf(x, d1, d2) - math.log(p)
    x0 = stats.f.isf(q, d1, d2)
    lo, hi = x0 / 2.0, x0 * 2.0
    while g(lo) * g(hi) > 0:
        lo, hi = lo / 2.0, hi * 2.0
    return optimize.brentq(g, lo, hi, xtol=1e-300, rtol=1e-15, maxiter=500)

def f_upper_exact(f, d1, d2):
    # P(F > f) for even d2 by the power series of I_y(d1/2, d2/2) in 80
    # digits, y = d1 f / (d2 + d1 f) rounded as the routine rounds it, and
    # B(d1/2, d2/2) = (d2/2 - 1)! / prod_{k=0}^{d2/2-1} (d1/2 + k).
    getcontext().prec = 80
    prod = d1 * f
    y = Decimal(prod / (d2 + prod))
    p = Decimal(d1) / 2
    qn = d2 // 2
    beta = Decimal(1)
    for k in range(1, qn):
        beta *= k
    for k in range(qn):
        beta /= p + k
    s, c = Decimal(0), Decimal(1)
    for n in range(600):
        s += c * p / (p + n)
        c *= (n + 1 - qn) / Decimal(n + 1) * y
    return float(1 - y ** p / (p * beta) * s)

# F: the statistic at each upper tail, then the tail there and the quantile.
for d1 in [1, 2, 3, 5, 10, 30, 100, 1000, 10000]:
    for d2 in [1, 2, 5, 10, 30, 100, 1000, 10000]:
        for q in [0.5, 0.05, 1e-3, 1e-6, 1e-12]:
            f = float("%.6g" % stats.f.isf(q, d1, d2))
            # scipy's F tail carries about 11 digits once a df reaches 1000.
            row("fu", f, d1, d2, stats.f.sf(f, d1, d2), PTOL if max(d1, d2) < 1000 else 5e-11)
            p = 1.0 - q
            row("fq", p, d1, d2, f_quantile(p, d1, d2), QTOL)

# Exact high-precision F tails where scipy is short of digits.
for f, d1, d2 in [(2.21499, 5, 10000), (13.0889, 5, 10000), (0.870351, 5, 10000),
                  (3.5, 3, 10000), (1.2, 3, 1000)]:
    row("fu", f, d1, d2, f_upper_exact(f, d1, d2), 1e-14)

# t (fractional degrees of freedom included): lower tail and quantile.
for df in [0.5, 1, 1.5, 2, 2.5, 3, 5, 7.3, 10, 20, 30, 50, 100, 1000, 10000]:
    for q in tails:
        t = float("%.6g" % stats.t.isf(q, df))
        if t > 0:
            row("tc", t, df, 0, stats.t.cdf(t, df), PTOL)
        p = 1.0 - q
        if q < 0.5:
            row("tq", p, df, 0, stats.t.isf(1.0 - p, df), QTOL)
            row("tq", q, df, 0, stats.t.ppf(q, df), QTOL)

# Normal: lower tail at x >= 0 and quantiles on both sides.
for x in [0.0, 1e-9, 0.1, 0.5, 0.66, 0.67, 1.0, 1.5, 1.96, 2.5, 3.0, 4.0, 5.0, 5.65, 5.66, 6.0, 7.0, 8.0]:
    row("nc", x, 0.0, 1.0, stats.norm.cdf(x), PTOL)
for mean, sd in [(0.0, 1.0), (10.0, 2.5)]:
    for p in [1e-12, 1e-6, 1e-3, 0.025, 0.3, 0.5 + 1e-6, 0.7, 0.975, 0.999999]:
        row("nq", p, mean, sd, stats.norm.isf(1.0 - p, mean, sd) if p > 0.5 else stats.norm.ppf(p, mean, sd), QTOL)

# Standard normal tails on the negative side (the routine's own lower tail).
for x in [-0.3, -1.0, -2.0, -4.0, -5.0, -6.0, -8.0, -10.0, -20.0, -37.0]:
    row("nl", x, 0.0, 1.0, stats.norm.cdf(x), PTOL)

# Chi-square: lower and upper tail and the quantile.
for df in [0.5, 1, 2, 3, 4, 5, 9, 10, 25, 39, 40, 41, 60, 100, 1000, 10000]:
    for q in [0.5, 0.05, 1e-4, 1e-9]:
        x = float("%.6g" % stats.chi2.isf(q, df))
        row("cu", x, df, 0, stats.chi2.sf(x, df), PTOL)
        row("cl", x, df, 0, stats.chi2.cdf(x, df), PTOL)
        p = 1.0 - q
        row("cq", p, df, 0, stats.chi2.isf(1.0 - p, df), QTOL)
    x = float("%.6g" % stats.chi2.ppf(1e-6, df))
    row("cl", x, df, 0, stats.chi2.cdf(x, df), PTOL)

# ln Gamma.
for x in [1e-8, 0.01, 0.1, 0.5, 0.9, 1.5, 2.5, 3.0, 3.7, 5.0, 6.0, 6.5, 10.0, 11.9, 12.0, 30.0, 171.5, 1e4, 1e10]:
    row("lg", x, 0, 0, special.gammaln(x), PTOL)

with open("distribution_reference.txt", "w") as out:
    out.write("\n".join(rows) + "\n")
print(len(rows), "rows")
