#!/usr/bin/env python3
"""disturb.secular's speed on one core: the value, and the value with the gradient (one evaluation; by
the vectors, and by the elements, which adds making the vectors and the chain rule) at 10^5 random
points for degrees up to 20, and the time to prepare the forms of each degree.

Usage: bench/secular_python.py [BUILD] [ROUNDS]
BUILD is a build tree with the module (default build); each figure is the median of ROUNDS (default 5)
rounds, the degrees in turn within each round so that a busy machine weighs on all alike. The process
is pinned to one core and reports processor seconds beside the wall time.
"""

import os
import statistics
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build"))
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
sys.path.insert(0, os.path.join(build, "python"))
os.sched_setaffinity(0, {sorted(os.sched_getaffinity(0))[-1]})

import numpy as np  # noqa: E402

import disturb  # noqa: E402

DEGREES = (2, 3, 4, 8, 12, 16, 20)
N = 10 ** 5


def timed(f):
    w, c = time.perf_counter(), time.process_time()
    f()
    return time.perf_counter() - w, time.process_time() - c


rng = np.random.default_rng(1)
alpha = rng.uniform(0.01, 0.2, N)
e = rng.uniform(0, 0.9, N)
e_out = rng.uniform(0, 0.9, N) * (1 - alpha * (1 + e))  # orbits that do not cross
x = np.column_stack([alpha, e, np.arccos(rng.uniform(-1, 1, N)), rng.uniform(0, 2 * np.pi, N),
                     rng.uniform(0, 2 * np.pi, N), e_out, np.arccos(rng.uniform(-1, 1, N)),
                     rng.uniform(0, 2 * np.pi, N), rng.uniform(0, 2 * np.pi, N)])
pts = disturb.secular(degree=2).points(x)  # the vectors made once: the evaluator's figure alone
rows = {n: [] for n in DEGREES}
print("cores: one (pinned), load average at the start: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
for _ in range(rounds):
    for n in DEGREES:
        prep = timed(lambda: disturb.secular(degree=n))
        S = disturb.secular(degree=n)
        val = timed(lambda: S.value(pts))
        grad = timed(lambda: S.gradient(pts, by="vectors", value=True))
        elem = timed(lambda: S.gradient(x, value=True))
        rows[n].append(prep + val + grad + elem)
print("load average at the end: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
print("medians of %d rounds, %d points, seconds (wall / processor):" % (rounds, N))
print("degree | prepare | value | value + gradient by vectors | value + gradient by elements")
for n in DEGREES:
    m = [statistics.median(c) for c in zip(*rows[n])]
    print("%6d | %.3f / %.3f | %.3f / %.3f | %.3f / %.3f | %.3f / %.3f" % ((n,) + tuple(m)))
