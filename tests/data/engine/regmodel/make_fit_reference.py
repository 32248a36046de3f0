#!/usr/bin/python3
"""Reference fit of a 30-year log-scale cohort with one trendknot.

Writes fit_reference_data.txt (year, log rate, variance of the log rate) and
fit_reference_expected.txt (key value lines) from an independent computation:
a brute-force search of the trendknot over the grid (x(3) .. x(28), every
year, since 2 points are kept from each end), the weighted least-squares fit
at that trendknot (coefficients, SSE, the plain WLS standard errors
sqrt(MSE (X'WX)^-1)), the covariance of the segment intercepts and slopes
from the down-weighted unconstrained piecewise regression, and the weighted
R-squared sums. Tolerances are in the test.
"""
import numpy as np

rng = np.random.default_rng(20240611)
years = np.arange(1990, 2020, dtype=float)
true = 4.0 + 0.02 * (years - 1990) - 0.035 * np.maximum(years - 2005, 0)
se = 0.02 + 0.02 * rng.random(years.size)
logy = true + se * rng.standard_normal(years.size)
var = se ** 2
np.savetxt("fit_reference_data.txt", np.column_stack([years, logy, var]), fmt="%.17g")

w = 1.0 / var
n = years.size
xs = years - 1990.0  # fit on x - 1990, move back exactly afterwards


def wls(tau):
    X = np.column_stack([np.ones(n), xs, np.maximum(xs - tau, 0)])
    XtWX = X.T @ (w[:, None] * X)
    b = np.linalg.solve(XtWX, X.T @ (w * logy))
    e = logy - X @ b
    return b, float(e @ (w * e)), XtWX, e


grid = xs[2:28]
sse = [wls(t)[1] for t in grid]
best = int(np.argmin(sse))
tau = grid[best]
b, q, XtWX, e = wls(tau)
p = 4
df = n - p
mse = q / df
# Move to raw years: intercept a - 1990 b1; design on raw x = shifted design T.
b_raw = b.copy()
b_raw[0] = b[0] - 1990.0 * b[1]
T = np.eye(3)
T[0, 1] = 1990.0
XtWX_raw = T.T @ XtWX @ T
se_raw = np.sqrt(mse * np.diag(np.linalg.inv(XtWX_raw)))
tau_raw = tau + 1990.0

# Covariance of (a1, s1, a2, s2) by the down-weighted piecewise regression.
h = 0.5 * 0.117 * n * np.log(np.log(n)) ** 0.6 / np.sqrt(n)
sw = np.ones(n)
for k in [tau_raw]:
    d = np.minimum(np.abs(years - k) / h, 1.0)
    sw = np.where(d < 1.0, d, sw)
seg1 = (years <= tau_raw).astype(float)
seg2 = 1.0 - seg1
D = np.column_stack([seg1, seg1 * years, seg2, seg2 * years])
V = (sw ** 2) * w  # S R'R S with R = diag(1/se)
A = D.T @ (V[:, None] * D)
Ainv = np.linalg.inv(A)
dcoef = Ainv @ (D.T @ (V * logy))
res = logy - D @ dcoef
Q = float(res @ (V * res))
cdf = sw.sum() - 4
C = Ainv * Q / cdf
a1, s1 = b_raw[0], b_raw[1]
a2, s2 = a1 - tau_raw * b_raw[2], s1 + b_raw[2]

# Weighted R-squared sums about the weighted mean.
sq = np.sqrt(w)


def ss(v):
    y, u = sq * v, sq
    bb = (y @ u) / (u @ u)
    return float(((y - bb * u) ** 2).sum())


fitted = logy - e
ss_total, ss_model, ss_resid = ss(logy), ss(fitted), ss(e)
r2 = ss_model / (ss_model + ss_resid)

with open("fit_reference_expected.txt", "w") as f:
    def put(k, v):
        f.write("%s %.17g\n" % (k, v))
    put("tau", tau_raw)
    for i, v in enumerate(b_raw, 1):
        put("beta%d" % i, v)
    for i, v in enumerate(se_raw, 1):
        put("wls_se%d" % i, v)
    put("sse", q)
    put("df", df)
    put("mse", mse)
    for name, est, pos in [("a1", a1, 0), ("s1", s1, 1), ("a2", a2, 2), ("s2", s2, 3)]:
        put(name, est)
        put(name + "_se", np.sqrt(abs(C[pos, pos])))
    put("cov_df", cdf)
    put("ss_total", ss_total)
    put("ss_model", ss_model)
    put("ss_resid", ss_resid)
    put("r2", r2)

# Error model 1: phi from the residuals of the fit with identity weights
# (the same grid search, ordinary least squares).
def ols(t):
    X = np.column_stack([np.ones(n), xs, np.maximum(xs - t, 0)])
    bb = np.linalg.lstsq(X, logy, rcond=None)[0]
    r = logy - X @ bb
    return float(r @ r), r


best_ols = min(grid, key=lambda t: ols(t)[0])
r = ols(best_ols)[1]
phi = min(float((r[:-1] * r[1:]).sum() / (r[:-1] ** 2).sum()), 1.0)
with open("fit_reference_expected.txt", "a") as f:
    f.write("ols_tau %.17g\n" % (best_ols + 1990.0))
    f.write("phi %.17g\n" % phi)
