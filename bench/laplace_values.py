#!/usr/bin/env python3
"""The closed form's values on an array of alpha: one call of ClosedForm.values on 1000 alphas against
ten single-alpha calls on the same range (0.01 .. 0.95), on all threads and on one; and, for scale,
ten single alphas by the closed form made anew and by the command line disturb-laplace --alpha.
Timed in turn, several rounds; medians of wall and processor seconds, and the load average.

    PYTHONPATH=build/python bench/laplace_values.py [build/laplace/disturb-laplace] [max_power] [rounds]
"""

import os
import resource
import statistics
import subprocess
import sys
import time

import numpy as np

import disturb

exe = sys.argv[1] if len(sys.argv) > 1 else "build/laplace/disturb-laplace"
power = int(sys.argv[2]) if len(sys.argv) > 2 else 4
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 7
grid = np.linspace(0.01, 0.95, 1000)
singles = grid[50::100]  # ten alphas spread over the grid's range
cf = disturb.laplace(max_power=power)
cf1 = disturb.laplace(max_power=power, threads=1)


def cpu():
    """Processor seconds of this process and of the programs it ran."""
    return sum(r.ru_utime + r.ru_stime for r in (resource.getrusage(resource.RUSAGE_SELF),
                                                 resource.getrusage(resource.RUSAGE_CHILDREN)))


def command_line():
    for a in singles:
        subprocess.run([exe, "--alpha", repr(float(a)), "--max-power", str(power)], check=True,
                       stdout=subprocess.DEVNULL)


ways = [("1000 alphas, one values() call", lambda: cf.values(grid)),
        ("10 alphas, values(a) of a kept form", lambda: [cf.values(a) for a in singles]),
        ("1000 alphas, one values() call, 1 thread", lambda: cf1.values(grid)),
        ("10 alphas, values(a), 1 thread", lambda: [cf1.values(a) for a in singles]),
        ("10 alphas, disturb.laplace(...).values(a) each", lambda: [disturb.laplace(max_power=power).values(a)
                                                                      for a in singles]),
        ("10 alphas, disturb-laplace --alpha each", command_line)]
wall = {name: [] for name, _ in ways}
proc = {name: [] for name, _ in ways}
print("cores of the affinity mask %d; load average before: %s" % (len(os.sched_getaffinity(0)),
                                                                   " ".join("%.2f" % x for x in os.getloadavg())))
for _ in range(rounds):
    for name, f in ways:
        c, t = cpu(), time.perf_counter()
        f()
        wall[name].append(time.perf_counter() - t)
        proc[name].append(cpu() - c)
print("max_power %d, jmax 8, %d cosines, medians of %d rounds in turn" % (power, len(cf.values(0.5)), rounds))
for name, _ in ways:
    print("%-48s %9.4f s wall %9.4f s processor" % (name, statistics.median(wall[name]), statistics.median(proc[name])))
for suffix, g, s in (("", ways[0][0], ways[1][0]), (", 1 thread", ways[2][0], ways[3][0])):
    ratio = statistics.median([b / a for a, b in zip(wall[g], wall[s])]) * 100
    print("per-alpha throughput of the array call over single calls%s: %.1f times (median of the rounds' ratios)"
          % (suffix, ratio))
print("load average after: %s" % " ".join("%.2f" % x for x in os.getloadavg()))
