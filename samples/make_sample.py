#!/usr/bin/env python3
"""Writes the synthetic sample data set and its INI dictionary.

Six cohorts (Sex x Region) of age-adjusted rates per 100,000 with standard
errors over 1990-2022. Each cohort follows a log-linear trend with a fixed
number of joins (none, one or two) and multiplicative noise whose size is its
standard error. The numbers are made up: this is not registry data.

Usage: make_sample.py [output folder]   (default: the folder of this script)
Writes sample.txt (tab-separated, with a heading line) and sample.ini.
Only the Python standard library is used; the seed is fixed, so the files
are the same on every run.
"""

import math
import os
import random
import sys

FIRST_YEAR = 1990
LAST_YEAR = 2022
SEXES = {1: "Male", 2: "Female"}
REGIONS = {1: "North", 2: "Central", 3: "South"}

# (sex, region): rate in the first year, joins, APC (%) of each segment.
COHORTS = {
    (1, 1): (62.0, [], [-1.5]),
    (1, 2): (48.0, [2005], [2.0, -1.0]),
    (1, 3): (35.0, [2000, 2012], [3.0, -2.0, 1.0]),
    (2, 1): (41.0, [], [0.8]),
    (2, 2): (55.0, [2008], [-0.5, -3.0]),
    (2, 3): (28.0, [1998, 2014], [-2.5, 1.5, -1.0]),
}

# Relative standard error of a rate: roughly 1/sqrt(cases) for a few
# hundred to a few thousand cases a year.
RELATIVE_SE = {1: 0.020, 2: 0.025, 3: 0.030}


def true_rate(first_rate, joins, apcs, year, first_year=FIRST_YEAR, last_year=LAST_YEAR):
    """Segmented log-linear rate from first_year: log r rises by
    log(1 + APC/100) a year, the last segment up to last_year."""
    log_rate = math.log(first_rate)
    start = first_year
    for segment, apc in enumerate(apcs):
        end = joins[segment] if segment < len(joins) else last_year
        span = min(year, end) - start
        if span <= 0:
            break
        log_rate += span * math.log(1.0 + apc / 100.0)
        start = end
    return math.exp(log_rate)


def rows(rng):
    for (sex, region), (first_rate, joins, apcs) in sorted(COHORTS.items()):
        for year in range(FIRST_YEAR, LAST_YEAR + 1):
            mean = true_rate(first_rate, joins, apcs, year)
            cv = RELATIVE_SE[region]
            rate = mean * math.exp(rng.gauss(0.0, cv))
            yield sex, region, year, rate, rate * cv


def datafile_lines(data_name):
    """A dictionary's file options for a tab-separated file with a heading
    line, up to its [Variables] heading."""
    return [
        "[Datafile Options]",
        "Datafile name=" + data_name,
        "File format=UNIX",
        "Field delimiter=tab",
        "Missing character=period",
        "Fields with delimiter in quotes=false",
        "Variable names included=true",
        "",
        "[Variables]",
    ]


def dictionary_text(data_name):
    lines = [
        "; Synthetic sample data set of Trendknot (not registry data).",
        "; Written by samples/make_sample.py.",
    ] + datafile_lines(data_name) + [
        "Var1Name=Sex",
        "Var1Type=by-var",
        "Var2Name=Region",
        "Var2Type=by-var",
        "Var3Name=Year",
        "Var3Type=independent variable",
        "Var4Name=Age-Adjusted Rate",
        "Var4Type=dependent variable",
        "Var5Name=Standard Error",
        "",
        "[Format=Sex]",
    ]
    lines += ["%d=%s" % item for item in sorted(SEXES.items())]
    lines += ["", "[Format=Region]"]
    lines += ["%d=%s" % item for item in sorted(REGIONS.items())]
    # Session defaults, except the error model: the rates come with their
    # standard errors (column 5).
    lines += ["", "[Session Options]", "het error=standard error", "het error variable location=5", ""]
    return "\n".join(lines)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    rng = random.Random(20221990)
    with open(os.path.join(folder, "sample.txt"), "w", newline="\n") as out:
        out.write("Sex\tRegion\tYear\tAge-Adjusted Rate\tStandard Error\n")
        for sex, region, year, rate, se in rows(rng):
            out.write("%d\t%d\t%d\t%.4f\t%.4f\n" % (sex, region, year, rate, se))
    with open(os.path.join(folder, "sample.ini"), "w", newline="\n") as out:
        out.write(dictionary_text("sample.txt"))


if __name__ == "__main__":
    main()
