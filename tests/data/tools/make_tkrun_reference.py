#!/usr/bin/python3
"""Writes tkrun_reference.txt: the model selected for every cohort of the
bundled sample (samples/sample.txt), computed here independently of the
program (numpy only), for three sessions over the sample's dictionary with
"maximum trendknots=3" and "ci method=parametric":

  bic-log   model selection method=bic  (log-linear model)
  bic-lin   model selection method=bic, model=linear
  wbic-log  model selection method=wbic (log-linear model)

The fit: weighted least squares with w = 1 / variance, variance = se^2 on
the linear scale and se^2 / y^2 on the log scale (y = ln rate); trendknots
on observed years, two observations kept off each end and two between
trendknots; the exhaustive search for k = 0..3.
BIC(k) = ln(SSE/n) + ln(n) (2k + 2) / n; WBIC(k) = ln(SSE/n) + ln(n)
((2 + r_k) k + 2) / n with r_k the largest partial R^2 of a trendknot's
hinge given its segment's line (ties go to the smaller k).
Lines: "<session> <cohort> <k> <knots,...> <apc,...>" (APCs on the log
scale: 100 (exp(slope) - 1); "-" on the linear scale).
Tolerances used by the test: k and trendknots exact, APCs 1e-9 relative.
Run: /usr/bin/python3 make_tkrun_reference.py > tkrun_reference.txt
"""
import itertools
import math
import os

import numpy as np

N_END, N_BETWEEN, MAX_K = 2, 2, 3
HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "..", "..", "samples", "sample.txt")


def placements(n, k):
    grid = list(range(N_END + 1, n - N_END + 1))
    for c in itertools.combinations(grid, k):
        if all(c[j + 1] - c[j] >= N_BETWEEN + 1 for j in range(k - 1)):
            yield c


def design(x, knots):
    return np.column_stack([np.ones_like(x), x] + [np.maximum(x - t, 0.0) for t in knots])


def best_fit(x, y, w, k):
    sw = np.sqrt(w)
    best = (math.inf, None, None)
    for c in placements(len(x), k):
        knots = [x[i - 1] for i in c]
        Xw = design(x, knots) * sw[:, None]
        b, *_ = np.linalg.lstsq(Xw, y * sw, rcond=None)
        sse = float(((y * sw - Xw @ b) ** 2).sum())
        if sse < best[0]:
            best = (sse, knots, b)
    return best


def partial_r2(x, y, w, knots):
    c = math.trunc(x.min())
    x = x - c
    knots = [t - c for t in knots]
    sw = np.sqrt(w)
    out = []
    for i in range(len(knots)):
        lo = x.min() - 1.0 if i == 0 else knots[i - 1]
        hi = knots[i + 1] if i < len(knots) - 1 else x.max()
        sel = (x > lo) & (x <= hi)
        M = np.column_stack([np.ones(sel.sum()), x[sel]]) * sw[sel, None]
        Yv = y[sel] * sw[sel]
        Z = np.maximum(x[sel] - knots[i], 0.0) * sw[sel]
        Q = np.eye(sel.sum()) - M @ np.linalg.pinv(M.T @ M) @ M.T
        den = (Z @ Q @ Z) * (Yv @ Q @ Yv)
        out.append((Yv @ Q @ Z) ** 2 / den if den > 0 else 0.0)
    return out


def select(x, y, w, criterion):
    n = len(x)
    fits = {k: best_fit(x, y, w, k) for k in range(MAX_K + 1)}
    score = {}
    for k, (sse, knots, _b) in fits.items():
        r = max(partial_r2(x, y, w, knots)) if (criterion == "wbic" and k > 0) else 0.0
        score[k] = math.log(sse / n) + math.log(n) * ((2 + r) * k + 2) / n
    k = min(score, key=lambda j: (score[j], j))
    return k, fits[k]


def main():
    rows = {}
    with open(SAMPLE) as f:
        next(f)
        for line in f:
            sex, region, year, rate, se = line.split("\t")
            rows.setdefault((int(sex), int(region)), []).append((float(year), float(rate), float(se)))
    for session, criterion, log in (("bic-log", "bic", True), ("bic-lin", "bic", False),
                                    ("wbic-log", "wbic", True)):
        for cohort, key in enumerate(sorted(rows)):
            data = np.array(rows[key])
            x, rate, se = data[:, 0], data[:, 1], data[:, 2]
            if log:
                y, w = np.log(rate), rate ** 2 / se ** 2
            else:
                y, w = rate, 1.0 / se ** 2
            k, (_sse, knots, b) = select(x, y, w, criterion)
            slopes = [b[1]]
            for j in range(k):
                slopes.append(slopes[-1] + b[2 + j])
            apcs = ",".join(repr(100.0 * math.expm1(s)) for s in slopes) if log else "-"
            print(f"{session} {cohort} {k} {','.join(f'{t:.0f}' for t in knots) or '-'} {apcs}")


if __name__ == "__main__":
    main()
