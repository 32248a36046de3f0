#!/usr/bin/env python3
"""Writes the synthetic data sets of the comparison and jump model journeys.

Two small data sets of rates per 100,000 with standard errors over 1995-2020,
each with its INI dictionary. The numbers are made up: this is not registry
data.

- journey_pairwise.txt / .ini: three regions (North, Central, South) with a
  log-linear trend each and at most one join; North and Central share their
  trend (they differ by noise only), South does not. The session compares
  the regions pairwise (coincident trends) with up to one trendknot.
- journey_jump.txt / .ini: two sexes whose rates fall by a fixed share from
  2010 on (a change of coding), on top of a log-linear trend with at most one
  join. The session fits the jump model at 2010 with up to one trendknot.

Usage: make_journey_data.py [output folder]   (default: this script's folder)
Only the Python standard library and make_sample.py beside this script (its
trend and dictionary lines) are used; the seed is fixed, so the files are the
same on every run.
"""

import math
import os
import random
import sys

sys.dont_write_bytecode = True  # no cache folder beside the committed data
from make_sample import datafile_lines, true_rate

FIRST_YEAR = 1995
LAST_YEAR = 2020
JUMP_YEAR = 2010

# Group code: (label, rate in the first year, joins, APCs (%), relative SE).
PAIRWISE = {
    1: ("North", 40.0, [2006], [2.0, -1.5], 0.020),
    2: ("Central", 40.0, [2006], [2.0, -1.5], 0.020),
    3: ("South", 30.0, [], [-2.0], 0.025),
}
# Group code: (label, rate in the first year, joins, APCs (%), relative SE,
# share of the rate kept from the jump year on).
JUMP = {
    1: ("Male", 60.0, [2003], [1.5, -1.0], 0.015, 0.85),
    2: ("Female", 45.0, [], [-0.8], 0.020, 0.90),
}


def write_data(path, heading, groups, rng, jump):
    with open(path, "w", newline="\n") as out:
        out.write(heading + "\tYear\tRate\tStandard Error\n")
        for code, group in sorted(groups.items()):
            _, first_rate, joins, apcs, cv = group[:5]
            for year in range(FIRST_YEAR, LAST_YEAR + 1):
                mean = true_rate(first_rate, joins, apcs, year, FIRST_YEAR, LAST_YEAR)
                if jump and year >= JUMP_YEAR:
                    mean *= group[5]
                rate = mean * math.exp(rng.gauss(0.0, cv))
                out.write("%d\t%d\t%.4f\t%.4f\n" % (code, year, rate, rate * cv))


def dictionary_text(data_name, heading, groups, options):
    lines = [
        "; Synthetic journey data set of Trendknot (not registry data).",
        "; Written by samples/make_journey_data.py.",
    ] + datafile_lines(data_name) + [
        "Var1Name=" + heading,
        "Var1Type=by-var",
        "Var2Name=Year",
        "Var2Type=independent variable",
        "Var3Name=Rate",
        "Var3Type=dependent variable",
        "Var4Name=Standard Error",
        "",
        "[Format=" + heading + "]",
    ]
    lines += ["%d=%s" % (code, group[0]) for code, group in sorted(groups.items())]
    lines += ["", "[Session Options]", "het error=standard error", "het error variable location=4",
              "maximum trendknots=1", "model selection method=bic", "ci method=parametric"]
    lines += options + [""]
    return "\n".join(lines)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    rng = random.Random(19952020)
    sets = [
        ("journey_pairwise", "Region", PAIRWISE, False,
         ["pairwise=coincident", "pairwise number of permutations=1000"]),
        ("journey_jump", "Sex", JUMP, True, ["jump model=true", "jump location=%d" % JUMP_YEAR]),
    ]
    for name, heading, groups, jump, options in sets:
        write_data(os.path.join(folder, name + ".txt"), heading, groups, rng, jump)
        with open(os.path.join(folder, name + ".ini"), "w", newline="\n") as out:
            out.write(dictionary_text(name + ".txt", heading, groups, options))


if __name__ == "__main__":
    main()
