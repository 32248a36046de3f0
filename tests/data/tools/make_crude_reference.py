#!/usr/bin/python3
"""Crude rates calculated from counts, for the calculated-crude-rate run of
TkRun_test.cpp (CalculatedCrudeRatesAgreeWithAnIndependentFit).

Reads aarates.txt (counts and populations by sex, year and age group) and
writes beside this script:
  crude.txt            Sex, Year, Count, Population: the age groups summed
  crude_reference.txt  computed here with numpy, independently of the program:
    rate <sex> <year> <rate> <se>
      rate = 1e5 c / P, se = 1e5 sqrt(c) / P (Poisson counts)
    model <sex> 0 <sse> <apc>
      weighted least squares of ln(rate) on the year, w = rate^2 / se^2 = c;
      sse the weighted sum of squares, apc = 100 (exp(slope) - 1)
Tolerances used by the test: rates and standard errors 1e-9 relative (the
program writes them with 10 decimals); SSE and APC 1e-9 relative.
Run: python3 make_crude_reference.py
"""
import os
import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
rows = np.loadtxt(os.path.join(here, "aarates.txt"), skiprows=1)
lines = ["Sex\tYear\tCount\tPopulation"]
out = []
for sex in (1, 2):
    d = rows[rows[:, 0] == sex]
    years = np.unique(d[:, 1])
    c = np.array([d[d[:, 1] == y, 3].sum() for y in years])
    P = np.array([d[d[:, 1] == y, 4].sum() for y in years])
    for y, ci, Pi in zip(years, c, P):
        lines.append("%d\t%d\t%d\t%d" % (sex, y, ci, Pi))
    rate = 1e5 * c / P
    se = 1e5 * np.sqrt(c) / P
    for y, r, s in zip(years, rate, se):
        out.append("rate %d %d %.17g %.17g" % (sex, y, r, s))
    w = rate ** 2 / se ** 2
    X = np.column_stack([np.ones(len(years)), years - years.min()])
    sw = np.sqrt(w)
    q, r_ = np.linalg.qr(X * sw[:, None])
    beta = np.linalg.solve(r_, q.T @ (np.log(rate) * sw))
    e = np.log(rate) - X @ beta
    out.append("model %d 0 %.17g %.17g" % (sex, float(np.sum(w * e * e)), 100 * np.expm1(beta[1])))
with open(os.path.join(here, "crude.txt"), "w") as f:
    f.write("\n".join(lines) + "\n")
with open(os.path.join(here, "crude_reference.txt"), "w") as f:
    f.write("\n".join(out) + "\n")
