#!/usr/bin/python3
# Reference model table of one log-scale cohort with given standard errors
# and one join, computed outside the project with numpy/scipy.
#
# Model: ln(rate) = b1 + b2 t + b3 (t - tau)+, t = year - 2000 (the whole
# part of the first year), weights rate^2 / se^2 (reciprocal variances of
# ln rate). The trendknot is the grid point (observed years 3rd..18th) with
# the smallest weighted SSE, found by brute force.
# Segment standard errors: the segment-wise refit (intercept and slope per
# segment; an observation on the trendknot belongs to the first segment)
# with every observation within h = 0.0585 sqrt(n) (ln ln n)^0.6 of the
# trendknot down-weighted by |t - tau| / h (the one on it gets 0):
# Omega = diag(u^2 w), s^2 = SSE_Omega / (sum u - rank), V = s^2 (D'Omega D)^-1.
# APC = 100 (e^b - 1), limits 100 (e^(b -/+ t_{0.975, UDF} se) - 1).
# Trendknot limits: grid points whose SSE <= SSE + CMSE F_{0.95}(1, DF),
# widened by one grid point on each side.
# Output: table_reference.txt, "name value" lines. Tolerance in the test:
# 1e-8 relative (absolute 1e-10 for p-values).
import numpy as np
from scipy import stats

n = 20
years = np.arange(2000, 2000 + n, dtype=float)
t = years - 2000.0
i = np.arange(1, n + 1)
lnrate = 1.0 + 0.03 * t - 0.05 * np.maximum(0.0, t - 10.0) + 0.02 * np.sin(1.7 * i)
rate = np.exp(lnrate)
se = 0.04 * rate * (1.0 + 0.3 * np.cos(i))
w = rate ** 2 / se ** 2
y = np.log(rate)

def hinge_fit(tau):
    X = np.column_stack([np.ones(n), t, np.maximum(0.0, t - tau)])
    Wd = np.diag(w)
    b = np.linalg.solve(X.T @ Wd @ X, X.T @ Wd @ y)
    r = y - X @ b
    return b, float(r @ Wd @ r)

grid = t[2:18]
sses = [hinge_fit(g)[1] for g in grid]
gi = int(np.argmin(sses))
tau = grid[gi]
b, sse = hinge_fit(tau)
k, p = 1, 2
nparm = 2 * k + p
df = n - nparm
cmse = sse / df

h = (0.5 * 0.117 * n * np.log(np.log(n)) ** 0.6) / np.sqrt(n)
u = np.minimum(np.abs(t - tau) / h, 1.0)
seg1 = (t <= tau).astype(float)
seg2 = 1.0 - seg1
D = np.column_stack([seg1, seg2, seg1 * t, seg2 * t])
Om = np.diag(u ** 2 * w)
G = np.linalg.inv(D.T @ Om @ D)
bs = G @ D.T @ Om @ y
rs = y - D @ bs
ssew = float(rs @ Om @ rs)
rank = np.linalg.matrix_rank(D.T @ Om @ D)
udf = float(u.sum() - rank)
Sigma = ssew / udf * G
A = np.zeros((5, 4)); A[:4, :4] = np.eye(4); A[4, 3] = 1.0; A[4, 2] = -1.0
V = A @ Sigma @ A.T

param = np.array([b[0], b[0] - tau * b[2], b[1], b[1] + b[2], b[2]])
tcrit = stats.t.ppf(0.975, udf)
out = {}
out["knot"] = tau + 2000.0
out["sse"] = sse
out["cmse"] = cmse
out["bic"] = np.log(sse / n) + np.log(n) * nparm / n
out["bic3"] = np.log(sse / n) + np.log(n) * (nparm + k) / n
out["udf"] = udf
for s in (1, 2):
    e = k + 1 + s  # slope index (1-based)
    c = s
    slope = param[e - 1]; vs = V[e - 1, e - 1]
    out[f"slope{s}"] = slope
    out[f"slope{s}_se"] = np.sqrt(vs)
    out[f"slope{s}_t"] = slope / np.sqrt(vs)
    out[f"slope{s}_p"] = 2 * stats.t.sf(abs(slope / np.sqrt(vs)), udf)
    a = param[c - 1] - slope * 2000.0
    va = V[c - 1, c - 1] + 2000.0 ** 2 * vs - 2 * 2000.0 * V[c - 1, e - 1]
    out[f"intercept{s}"] = a
    out[f"intercept{s}_se"] = np.sqrt(va)
    out[f"apc{s}"] = 100 * (np.exp(slope) - 1)
    out[f"apc{s}_lower"] = 100 * (np.exp(slope - tcrit * np.sqrt(vs)) - 1)
    out[f"apc{s}_upper"] = 100 * (np.exp(slope + tcrit * np.sqrt(vs)) - 1)
out["slopediff"] = param[4]
out["slopediff_se"] = np.sqrt(V[4, 4])
F = stats.f.ppf(0.95, k, df)
L = sse + k * cmse * F
inside = [j for j, s_ in enumerate(sses) if s_ <= L]
lo, hi = min(inside), max(inside)
lo = max(lo - 1, 0); hi = min(hi + 1, len(grid) - 1)
out["knot_lower"] = grid[lo] + 2000.0
out["knot_upper"] = grid[hi] + 2000.0

with open("table_reference.txt", "w") as f:
    for j in range(n):
        f.write(f"data {years[j]:.1f} {rate[j]!r} {se[j]!r}\n")
    for key, val in out.items():
        f.write(f"{key} {float(val)!r}\n")
