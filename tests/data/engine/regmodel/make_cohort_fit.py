#!/usr/bin/python3
"""Reference fit of a 30-year log-scale cohort with one trendknot.

Writes cohort_fit.txt (read by BaseKNRegModel_Estimates_test.cpp). Computed
with numpy / scipy only, independently of the C++ code:

- data: x = 1990..2019, y = log rate of a line with a bend at 2005 plus a
  fixed deterministic wiggle, standard errors se; weights W = diag(1/se^2);
- the trendknot: brute force over the grid x(3) .. x(28) (two distinct x
  values before and after), weighted least squares of [1, x, (x - tau)+] at
  each, the smallest weighted SSE wins;
- coefficients b and their plain least-squares standard errors
  sqrt(diag((X'WX)^-1) SSE / (n - 4));
- the segment table: the unconstrained two-segment fit with observations
  down-weighted near the trendknot, w_i = min(|x_i - tau| / h, 1),
  h = 0.5 * 0.117 * N * (ln ln N)^0.6 / sqrt(N), D = [m, m x] per segment,
  V = diag(w^2 / se^2), A = D'VD, df = sum(w) - rank(A),
  cov = A^-1 Q / df with Q the weighted SSE of that fit; estimates are the
  segment intercepts and slopes of b; t = est / SE, p = 2 t.sf(|t|, df).
"""

import math

import numpy as np
from scipy import stats

n = 30
x = np.arange(1990.0, 2020.0)
i = np.arange(n, dtype=float)
y = (math.log(50.0) + 0.02 * (x - 1990.0) - 0.035 * np.maximum(x - 2005.0, 0.0)
     + 0.03 * np.sin(1.7 * i) + 0.02 * np.cos(0.9 * i * i))
se = 0.02 + 0.01 * ((i * 7) % 5) / 4.0
w = 1.0 / se ** 2

best = None
for k in range(2, n - 2):  # 0-based positions 2 .. 27: x(3) .. x(28)
    tau = x[k]
    X = np.column_stack([np.ones(n), x, np.maximum(x - tau, 0.0)])
    XtW = X.T * w
    b = np.linalg.solve(XtW @ X, XtW @ y)
    e = y - X @ b
    q = float(np.sum(w * e * e))
    if best is None or q < best[0]:
        best = (q, tau, b, X)
q, tau, b, X = best
cov_b = np.linalg.inv((X.T * w) @ X) * q / (n - 4)
se_b = np.sqrt(np.diag(cov_b))

h = 0.5 * 0.117 * n * math.log(math.log(n)) ** 0.6 / math.sqrt(n)
ws = np.minimum(np.abs(x - tau) / h, 1.0)
m1 = (x <= tau).astype(float)
m2 = 1.0 - m1
D = np.column_stack([m1, m1 * x, m2, m2 * x])
V = ws ** 2 / se ** 2
A = (D.T * V) @ D
rank = np.linalg.matrix_rank(A)
d = np.linalg.solve(A, (D.T * V) @ y)
r = y - D @ d
Q = float(np.sum(V * r * r))
df = float(np.sum(ws)) - rank
cov = np.linalg.inv(A) * Q / df

est = [b[0], b[1], b[0] - tau * b[2], b[1] + b[2]]
ses = [math.sqrt(cov[j, j]) for j in range(4)]
se_delta = math.sqrt(cov[3, 3] - cov[3, 1] - cov[1, 3] + cov[1, 1])


def row(e, s):
    t = e / s
    return [e, s, t, 2.0 * stats.t.sf(abs(t), df)]


with open("cohort_fit.txt", "w") as f:
    f.write("# written by make_cohort_fit.py; see README.md\n")
    f.write("x " + " ".join(repr(v) for v in x) + "\n")
    f.write("y " + " ".join(repr(v) for v in y) + "\n")
    f.write("se " + " ".join(repr(v) for v in se) + "\n")
    f.write("tau %r\n" % tau)
    f.write("sse %r\n" % q)
    f.write("beta " + " ".join(repr(v) for v in b) + "\n")
    f.write("beta_se " + " ".join(repr(v) for v in se_b) + "\n")
    f.write("df %r\n" % df)
    for j in range(4):
        f.write("general%d %s\n" % (j + 1, " ".join(repr(v) for v in row(est[j], ses[j]))))
    f.write("delta %s\n" % " ".join(repr(v) for v in row(b[2], se_delta)))
