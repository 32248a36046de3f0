#!/usr/bin/env python3
"""Prints the selected model of every cohort from tk-dump output (standard
input) as a readable table: trendknots, APCs with their intervals and the
full-range AAPC; for a linear model (whose apc lines carry the slope
columns) the segments' slopes with their intervals instead of APCs.

The full-range AAPC is tk-dump's AAPC line over the whole range of the
selected model: the stored one for empirical-quantile intervals, else
recomputed by tk-dump as the output window shows it. A session that asks for
no full-range AAPC gets none here.
"""
import sys

MISSING = -1e29


def num(text):
    try:
        return float(text)
    except ValueError:
        return float("nan")


def fmt(v, digits=2):
    if v != v or v <= MISSING:
        return "-"
    return f"{v:.{digits}f}"


def fmt_slope(v):
    """A slope in the response's own units: four significant digits."""
    if v != v or v <= MISSING:
        return "-"
    return f"{v:.4g}"


def main():
    models, apcs, aapcs, errors = {}, {}, {}, []
    for line in sys.stdin:
        if line.startswith("#") or not line.strip():
            continue
        f = line.rstrip("\n").split("\t")
        kind = f[0]
        if kind == "model" and f[4] == "1":
            models[int(f[1])] = (f[2], int(f[3]), f[9] if len(f) > 9 else "")
        elif kind == "apc":
            # start end apc lower upper pvalue, then slope lower upper
            # (nan when the slope columns are empty: a log model).
            slope = [num(x) for x in f[10:14]] if len(f) >= 14 else [float("nan")] * 4
            apcs.setdefault((int(f[1]), int(f[2])), []).append([num(x) for x in f[4:10]] + [slope[0]] + slope[2:4])
        elif kind == "aapc":
            aapcs.setdefault((int(f[1]), int(f[2])), []).append([num(x) for x in f[3:9]])
        elif kind == "error":
            errors.append((int(f[1]), f[2], f[3] if len(f) > 3 else ""))
    for cohort in sorted(models):
        label, k, knots = models[cohort]
        segments = apcs.get((cohort, k), [])
        print(f"Cohort {cohort}: {label}")
        print(f"  trendknots: {k}" + (f" at {knots.replace(',', ', ')}" if knots else ""))
        linear = bool(segments) and segments[0][6] == segments[0][6]
        heading = "slope" if linear else "APC"
        print(f"  {'segment':>9}  {'years':>11}  {heading:>7}  {'95% interval':>17}")
        for i, (start, end, apc, lower, upper, _p, slope, slower, supper) in enumerate(segments, 1):
            years = f"{start:.0f}-{end:.0f}"
            show = fmt_slope if linear else fmt
            if linear:
                apc, lower, upper = slope, slower, supper
            print(f"  {i:>9}  {years:>11}  {show(apc):>7}  {'[' + show(lower) + ', ' + show(upper) + ']':>17}")
        if segments and not linear:
            first, last = segments[0][0], segments[-1][1]
            full = [a for a in aapcs.get((cohort, k), []) if a[0] == first and a[1] == last]
            if full:
                _s, _e, aapc, lower, upper, _p = full[0]
                print(f"  AAPC {first:.0f}-{last:.0f}: {fmt(aapc)} [{fmt(lower)}, {fmt(upper)}]")
        print()
    for cohort, label, message in errors:
        print(f"Cohort {cohort}: {label}: not analysed: {message.strip()}")


if __name__ == "__main__":
    main()
