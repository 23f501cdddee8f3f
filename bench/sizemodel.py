#!/usr/bin/env python3
"""Fits the size model of disturb --dry-run to the run records of measured runs.

Usage: bench/sizemodel.py FOLDER...   (each the --out folder of a run at one order for every degree,
e.g. disturb --orders 8 --degree 27 --out o8; the series files may be removed, the record is enough)

For each order N it prints the row of SIZEROWS in src/plan/unplan.cpp: the pec count once saturated,
the pol01 (cos H) and puf01 counts, and the lines pol(n) ~ B (n - D), puf(n) ~ B' (n - D') through
the mean of the last two degrees and the mean of the two degrees four below (a pair of degrees evens
out the parity of n).
"""
import json
import sys

rows = {}
for folder in sys.argv[1:]:
    rec = json.load(open(folder + "/disturb-run.json", encoding="utf-8"))
    orders = set(rec["options"]["order_of_degree"])
    if len(orders) != 1:
        sys.exit(folder + ": not a run at one order for every degree")
    N = orders.pop()
    M = rec["options"]["degree"]
    t = {}
    for f in rec["files"]:
        t[(f["kind"], f["degree"])] = f["terms"]
    if M < 6:
        sys.exit(folder + ": degree %d is too low to fit a line (6 or more)" % M)

    def line(kind):
        hi = (t[(kind, M)] + t[(kind, M - 1)]) / 2, M - 0.5
        lo = (t[(kind, M - 4)] + t[(kind, M - 5)]) / 2, M - 4.5
        b = (hi[0] - lo[0]) / (hi[1] - lo[1])
        d = hi[1] - hi[0] / b if b > 0 else 0.0
        return b, d

    pb, pd = line("pol")
    fb, fd = line("puf")
    rows[N] = (t[("pec", M)], t[("pol", 1)], t[("puf", 1)], pb, pd, fb, fd)

for N in sorted(rows):
    pec, cosh, puf1, pb, pd, fb, fd = rows[N]
    print("    {%2d, %6d, %6d, %6d, %9.1f, %5.2f, %9.1f, %5.2f}," % (N, pec, cosh, puf1, pb, pd, fb, fd))
