#!/usr/bin/python3
"""Reference criteria of the Hudson's-method fits: statistics 20 (WBIC) and
22 (its weight w), and the modified BIC, of the models with K = 0, 1, 2
trendknots of one weighted cohort, x from 2001 (the data scale).

Independent of the fitter: the continuous fits come from the same brute
force as make_continuous_fit.py (every cut configuration of the cut rule
NV_MIN_OBS_END = 2, NV_MIN_OBS_BETWEEN = 2, trendknots searched in their
gaps by a dense grid refined with L-BFGS-B); the trendknots are then
rounded to six decimals as the fitter reports them. For each trendknot i
the window (lower, upper] is (min x - 1 or t_(i-1), t_(i+1) or max x]; on
its observations, weighted by sqrt(w), the squared partial correlation of
y and the hinge (x - t_i)+ given (1, x) is
  R_i = (Y'QZ)^2 / ((Z'QZ)(Y'QY)),  Q = I - M (M'M)^-1 M'
(the projection formed from a QR factorisation of M).
w = max_i R_i (0 without trendknots) and
  WBIC = ln(SSE / n) + ln(n) ((2 + w) K + 2) / n.

The modified BIC of a fit with SSE S, K trendknots and design X (1, x and
the hinges at the fitted trendknots, weighted by sqrt(w)):
  ln(S / n) + 2 K ln(n) / n + ln|X'WX| / n - 2 lgamma((n - K - 3) / 2) / n
    - (K + 3) ln(S) / n.


These cuts leave trendknots on observations unshared; the fitter's wider
region (an observation on a trendknot counts for both segments it joins,
make_brute_force.py) gives the same minima for this cohort.

Output (criteria_reference.txt), one line per K: K sse w wbic mbic.
Tolerance used by the tests: SSE relative 1e-8, w, WBIC and the modified
BIC 1e-7 absolute.
"""
import itertools
import numpy as np
from scipy.optimize import minimize
from scipy.special import gammaln

x0 = np.arange(16, dtype=float)
y = np.array([2.1, 2.9, 4.2, 4.8, 6.1, 7.2, 7.9, 7.4, 6.8, 6.5, 5.7, 5.2, 5.6, 6.3, 7.1, 7.4])
w = np.array([1.0, 2.0, 1.5, 1.0, 0.5, 1.0, 2.0, 1.0, 1.0, 1.5, 1.0, 0.8, 1.2, 1.0, 2.0, 1.0])
n = len(x0)
first, step = 3, 4
sw = np.sqrt(w)


def fit(taus):
    X = np.column_stack([np.ones(n), x0] + [np.maximum(x0 - t, 0.0) for t in taus])
    beta, *_ = np.linalg.lstsq(X * sw[:, None], y * sw, rcond=None)
    r = y - X @ beta
    return float(np.sum(w * r * r))


def best(K):
    if K == 0:
        return fit([]), []
    out = None
    for J in itertools.combinations(range(first, n - first + 1), K):
        if any(J[i + 1] - J[i] < step for i in range(K - 1)):
            continue
        lo = [x0[j - 1] for j in J]
        hi = [x0[j] for j in J]
        grids = [np.linspace(a, b, 41) for a, b in zip(lo, hi)]
        start = min(itertools.product(*grids), key=fit)
        res = minimize(fit, np.array(start), method="L-BFGS-B", bounds=list(zip(lo, hi)),
                       options={"ftol": 1e-15, "gtol": 1e-12})
        sse = fit(res.x)
        if out is None or sse < out[0]:
            out = (sse, list(res.x))
    return out


def weight(t, x):
    K = len(t)
    R = []
    for i in range(K):
        lower = x.min() - 1.0 if i == 0 else t[i - 1]
        upper = t[i + 1] if i + 1 < K else x.max()
        sel = (x > lower) & (x <= upper)
        M = np.column_stack([np.ones(sel.sum()), x[sel]]) * sw[sel, None]
        Y = y[sel] * sw[sel]
        Z = np.maximum(x[sel] - t[i], 0.0) * sw[sel]
        U, _ = np.linalg.qr(M)  # stable projection: M'M is ill-conditioned at x ~ 2000
        Q = np.eye(sel.sum()) - U @ U.T
        R.append((Y @ Q @ Z) ** 2 / ((Z @ Q @ Z) * (Y @ Q @ Y)))
    return max(R) if R else 0.0


def mbic(sse, taus, K):
    X = np.column_stack([np.ones(n), x0] + [np.maximum(x0 - t, 0.0) for t in taus])
    _, logdet = np.linalg.slogdet(X.T @ (w[:, None] * X))
    return (np.log(sse / n) + 2.0 * K * np.log(n) / n + logdet / n - 2.0 * gammaln((n - K - 3) / 2.0) / n -
            (K + 3) * np.log(sse) / n)


with open("criteria_reference.txt", "w") as f:
    for K in (0, 1, 2):
        sse, taus = best(K)
        t = [np.floor((tau + 2001.0 - 2001.0) * 1e6 + 0.5) / 1e6 + 2001.0 for tau in taus]
        wk = weight(np.array(t), x0 + 2001.0)
        wbic = np.log(sse / n) + np.log(n) * ((2.0 + wk) * K + 2.0) / n
        f.write("%d %.12e %.12f %.12f %.12f\n" % (K, sse, wk, wbic, mbic(sse, taus, K)))
