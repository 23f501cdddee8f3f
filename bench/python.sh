#!/usr/bin/env bash
# The Python module's speed: loading the --orders 14:2,12:6,10:12,8 run, evaluating the default run's
# 1/Delta at 10^4 points (with and without the gradient, on all threads; and processor seconds for
# 10^3 points on one thread), collecting the default run against disturb-collect.
# Usage: bench/python.sh [BUILD] [ROUNDS] [BASE_BUILD]
# Each round measures every figure once in a fresh interpreter; with BASE_BUILD (another build tree of
# the module, e.g. of the commit before) the rounds alternate between the two, so that a busy machine
# weighs on both alike. Prints the medians over the rounds (default 5) and the load average.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
rounds="${2:-5}"
base="${3:+$(cd "$3" && pwd)}"
python="$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")"
for b in "$build" ${base:+"$base"}; do
    [ -f "$b/python/disturb/__init__.py" ] || { echo "no Python module in $b" >&2; exit 1; }
done
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
"$build/disturb" --out "$scratch/default" >/dev/null
"$build/disturb" --orders 14:2,12:6,10:12,8 --out "$scratch/plus4" >/dev/null

# One round of one build: a line "load eval grad eval1 grad1 collect program" of seconds.
figures() {
    PYTHONPATH="$1/python" "$python" - "$scratch" "$build/collect/disturb-collect" <<'PY'
import os, subprocess, sys, time
import numpy as np
import disturb

scratch, collect = sys.argv[1], sys.argv[2]

def timed(f, clock=time.perf_counter):
    t = clock()
    f()
    return clock() - t

plus4 = os.path.join(scratch, "plus4")
disturb.load(plus4)  # the files into the system's cache
load = timed(lambda: disturb.load(plus4))
r = disturb.load(os.path.join(scratch, "default"))
g = np.random.default_rng(1)
x = np.empty((10000, 12), dtype=np.longdouble)
x[:, [0, 1, 6, 7]] = g.uniform(0.005, 0.01, (10000, 4))
x[:, 2], x[:, 8] = 0.5, 1.0
x[:, [3, 4, 5, 9, 10, 11]] = g.uniform(-np.pi, np.pi, (10000, 6))
r.evaluate(x[:6])  # the grouping of the terms, made once per series
ev = timed(lambda: r.evaluate(x))
gr = timed(lambda: r.evaluate(x, gradient=True))
# On one thread, in processor seconds: the figure a busy machine changes least.
one = disturb.load(os.path.join(scratch, "default"), threads=1)
one.evaluate(x[:6])
ev1 = timed(lambda: one.evaluate(x[:1000]), time.process_time)
gr1 = timed(lambda: one.evaluate(x[:1000], gradient=True), time.process_time)
co = timed(lambda: r.collect(sigma=False))
pr = timed(lambda: subprocess.run([collect, os.path.join(scratch, "default")], stdout=subprocess.DEVNULL, check=True))
print(load, ev, gr, ev1, gr1, co, pr)
PY
}

echo "cores: $(nproc), load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
for i in $(seq "$rounds"); do
    figures "$build" >>"$scratch/new.txt"
    [ -z "$base" ] || figures "$base" >>"$scratch/base.txt"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

# The medians of each column of a file of rounds.
medians() {
    "$python" - "$1" <<'PY'
import statistics, sys
rows = [list(map(float, l.split())) for l in open(sys.argv[1]) if l.strip()]
m = [statistics.median(c) for c in zip(*rows)]
print("  load --orders 14:2,12:6,10:12,8 (2.1 million puf terms): %.3f s" % m[0])
print("  evaluate the default run (154309 terms) at 10^4 points: %.3f s; with the gradient %.3f s (%.1fx)" % (m[1], m[2], m[2] / m[1]))
print("  one thread, processor seconds for 10^3 points: %.3f s; with the gradient %.3f s" % (m[3], m[4]))
print("  collect the default run: Run.collect %.3f s, disturb-collect %.3f s" % (m[5], m[6]))
PY
}
echo "medians of $rounds rounds, $build:"
medians "$scratch/new.txt"
if [ -n "$base" ]; then
    echo "medians of $rounds rounds, $base:"
    medians "$scratch/base.txt"
fi
