#!/usr/bin/python3
"""Reference fits for the Hudson's-method tests: the weighted least-squares
fit of K = 1 and K = 2 joined segments with continuous trendknots.

Independent of the fitter: for every cut configuration J (the rule
J_1 >= first, J_(i+1) - J_i >= step, J_K <= n - first, first = 3, step = 4,
i.e. NV_MIN_OBS_END = 2, NV_MIN_OBS_BETWEEN = 2) the trendknots tau_i are
searched in the box [x_Ji, x_(Ji+1)] by a dense grid refined with
scipy.optimize.minimize (L-BFGS-B), fitting the hinge design
(1, x, (x - tau_1)+, ..., (x - tau_K)+) by weighted least squares
(numpy.linalg.lstsq on sqrt(w)-scaled rows). The global minimum over all
configurations is written out.

These cuts leave trendknots on observations unshared; the fitter's wider
region (an observation on a trendknot counts for both segments it joins,
make_brute_force.py) gives the same minima for this cohort.

Output (continuous_fit.txt), one line per K:
  K sse tau_1..tau_K b0 b1 d_1..d_K
(b0, b1 intercept and slope of the first segment, d_i the slope changes).
Tolerance used by the tests: SSE relative 1e-8, trendknots 2e-6 (the fitter
reports them rounded to six decimals), coefficients 1e-5.
"""
import itertools
import numpy as np
from scipy.optimize import minimize

x = np.array([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15], dtype=float)
y = np.array([2.1, 2.9, 4.2, 4.8, 6.1, 7.2, 7.9, 7.4, 6.8, 6.5, 5.7, 5.2, 5.6, 6.3, 7.1, 7.4])
w = np.array([1.0, 2.0, 1.5, 1.0, 0.5, 1.0, 2.0, 1.0, 1.0, 1.5, 1.0, 0.8, 1.2, 1.0, 2.0, 1.0])
n = len(x)
first, step = 3, 4


def fit(taus):
    cols = [np.ones(n), x] + [np.maximum(x - t, 0.0) for t in taus]
    X = np.column_stack(cols)
    sw = np.sqrt(w)
    beta, *_ = np.linalg.lstsq(X * sw[:, None], y * sw, rcond=None)
    r = y - X @ beta
    return float(np.sum(w * r * r)), beta


def configs(K):
    for J in itertools.combinations(range(first, n - first + 1), K):
        if all(J[i + 1] - J[i] >= step for i in range(K - 1)):
            yield J


def best(K):
    out = None
    for J in configs(K):
        lo = [x[j - 1] for j in J]
        hi = [x[j] for j in J]
        grids = [np.linspace(a, b, 41) for a, b in zip(lo, hi)]
        start = min(itertools.product(*grids), key=lambda t: fit(t)[0])
        res = minimize(lambda t: fit(t)[0], np.array(start), method="L-BFGS-B",
                       bounds=list(zip(lo, hi)), options={"ftol": 1e-15, "gtol": 1e-12})
        taus = res.x
        sse, beta = fit(taus)
        if out is None or sse < out[0]:
            out = (sse, taus, beta)
    return out


with open("continuous_fit.txt", "w") as f:
    for K in (1, 2):
        sse, taus, beta = best(K)
        f.write(" ".join(["%d" % K, "%.12e" % sse] + ["%.10f" % t for t in taus] +
                         ["%.10f" % b for b in beta]) + "\n")
