#!/usr/bin/env bash
# The Python module's speed: loading the +4 run, evaluating the default run's 1/Delta at 10^4 points
# (with and without the gradient), collecting the default run against disturb-collect. Medians of
# RUNS calls each (default 5). Usage: bench/python.sh [BUILD] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-5}"
python="$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")"
[ -f "$build/python/disturb/__init__.py" ] || { echo "no Python module in $build" >&2; exit 1; }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
"$build/disturb" --out "$scratch/default" >/dev/null
"$build/disturb" --orders 14:2,12:6,10:12,8 --out "$scratch/plus4" >/dev/null
PYTHONPATH="$build/python" "$python" - "$scratch" "$runs" "$build/collect/disturb-collect" <<'PY'
import os, statistics, subprocess, sys, time
import numpy as np
import disturb

scratch, runs, collect = sys.argv[1], int(sys.argv[2]), sys.argv[3]

def median(f):
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return statistics.median(times)

print("cores: %d" % len(os.sched_getaffinity(0)))
t = median(lambda: disturb.load(os.path.join(scratch, "plus4")))
r4 = disturb.load(os.path.join(scratch, "plus4"))
print("load --orders 14:2,12:6,10:12,8 (%d puf terms): %.3f s" % (len(r4.expansion()), t))
r = disturb.load(os.path.join(scratch, "default"))
g = np.random.default_rng(1)
x = np.empty((10000, 12), dtype=np.longdouble)
x[:, [0, 1, 6, 7]] = g.uniform(0.005, 0.01, (10000, 4))
x[:, 2], x[:, 8] = 0.5, 1.0
x[:, [3, 4, 5, 9, 10, 11]] = g.uniform(-np.pi, np.pi, (10000, 6))
r.evaluate(x[:4])  # the grouping of the terms, made once per series
tv = median(lambda: r.evaluate(x))
tg = median(lambda: r.evaluate(x, gradient=True))
print("evaluate the default run (%d terms) at 10^4 points: %.3f s; with the gradient: %.3f s (%.1fx)"
      % (len(r.expansion()), tv, tg, tg / tv))
# The same on one thread, in processor seconds: on a busy machine the figure that the wall time of
# the threads cannot give.
one = disturb.load(os.path.join(scratch, "default"), threads=1)
one.evaluate(x[:4])
c = time.process_time()
one.evaluate(x[:1000])
c1 = time.process_time() - c
c = time.process_time()
one.evaluate(x[:1000], gradient=True)
c2 = time.process_time() - c
print("one thread, processor time for 10^3 points: %.3f s; with the gradient %.3f s" % (c1, c2))
tc = median(lambda: r.collect(sigma=False))
tp = median(lambda: subprocess.run([collect, os.path.join(scratch, "default")], stdout=subprocess.DEVNULL, check=True))
print("collect the default run: Run.collect %.3f s, disturb-collect %.3f s" % (tc, tp))
PY
