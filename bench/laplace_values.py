#!/usr/bin/env python3
"""The closed form's values on a grid of alpha: one call of ClosedForm.values on 1000 alphas against
ten single-alpha calls, three ways (the kept object's values(alpha), the closed form made anew and
valued, and the command line disturb-laplace --alpha). Timed in turn, several rounds; medians.

    PYTHONPATH=build/python bench/laplace_values.py [build/laplace/disturb-laplace] [max_power]
"""

import statistics
import subprocess
import sys
import time

import numpy as np

import disturb

exe = sys.argv[1] if len(sys.argv) > 1 else "build/laplace/disturb-laplace"
power = int(sys.argv[2]) if len(sys.argv) > 2 else 4
cf = disturb.laplace(max_power=power)
grid = np.linspace(0.05, 0.9, 1000)
singles = grid[::100]


def grid_call():
    cf.values(grid)


def kept():
    for a in singles:
        cf.values(a)


def anew():
    for a in singles:
        disturb.laplace(max_power=power).values(a)


def command_line():
    for a in singles:
        subprocess.run([exe, "--alpha", repr(float(a)), "--max-power", str(power)], check=True,
                       stdout=subprocess.DEVNULL)


ways = [("1000 alphas, one values() call", grid_call), ("10 alphas, values() of a kept form", kept),
        ("10 alphas, disturb.laplace(...).values(a) each", anew), ("10 alphas, disturb-laplace --alpha each", command_line)]
times = {name: [] for name, _ in ways}
for _ in range(7):
    for name, f in ways:
        t = time.perf_counter()
        f()
        times[name].append(time.perf_counter() - t)
base = statistics.median(times[ways[0][0]])
print("max_power %d, jmax 8, medians of 7 rounds in turn" % power)
for name, _ in ways:
    m = statistics.median(times[name])
    print("%-48s %9.4f s  (grid call / this: %.2f)" % (name, m, base / m))
