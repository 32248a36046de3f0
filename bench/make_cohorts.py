#!/usr/bin/env python3
"""Writes a synthetic data set for the run benchmarks (standard library only,
fixed seed): N cohorts of Y years from 1990, each a log-linear rate with one
join at a random year and APCs drawn from [-4, 4] %, observed with 2 to 4 %
noise and its standard error, plus an INI dictionary over it.

Usage: make_cohorts.py DIR N Y [session option lines...]
Writes DIR/cohorts.txt (columns Cohort, Year, Rate, Standard Error) and
DIR/cohorts.ini, whose [Session Options] are the error model and the given
lines ("key=value").
"""
import math
import random
import sys


def main():
    folder, n, years = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    options = sys.argv[4:]
    rng = random.Random(20261226)
    rows = ["Cohort\tYear\tRate\tStandard Error"]
    for c in range(1, n + 1):
        join = rng.randint(6, years - 7)
        a1, a2 = rng.uniform(-4, 4), rng.uniform(-4, 4)
        while abs(a1 - a2) < 2.0:
            a2 = rng.uniform(-4, 4)
        level = rng.uniform(20, 200)
        cv = rng.uniform(0.02, 0.04)
        for i in range(years):
            slope = math.log1p(a1 / 100) * min(i, join) + math.log1p(a2 / 100) * max(i - join, 0)
            rate = level * math.exp(slope) * math.exp(rng.gauss(0.0, cv))
            rows.append("%d\t%d\t%.6f\t%.6f" % (c, 1990 + i, rate, cv * rate))
    with open(folder + "/cohorts.txt", "w") as f:
        f.write("\n".join(rows) + "\n")
    ini = ["[Datafile Options]", "Datafile name=cohorts.txt", "File format=UNIX", "Field delimiter=tab",
           "Missing character=period", "Fields with delimiter in quotes=false", "Variable names included=true",
           "", "[Variables]", "Var1Name=Cohort", "Var1Type=by-var", "Var2Name=Year",
           "Var2Type=independent variable", "Var3Name=Age-Adjusted Rate", "Var3Type=dependent variable",
           "Var4Name=Standard Error", "", "[Format=Cohort]"]
    ini += ["%d=C%03d" % (c, c) for c in range(1, n + 1)]
    ini += ["", "[Session Options]", "het error=standard error", "het error variable location=4"] + options
    with open(folder + "/cohorts.ini", "w") as f:
        f.write("\n".join(ini) + "\n")


if __name__ == "__main__":
    main()
