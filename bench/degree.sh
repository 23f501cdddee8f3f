#!/usr/bin/env bash
# The degree a run needs for a given accuracy of its families, measured: one run to degree 99 at order
# 4 with a cut far below the accuracies, collected; for each alpha and each accuracy the least degree m
# at which every family of total power 4 or less changes by no more than it when the degrees m+1 .. 99
# are added. The largest |A_99 alpha^99| is shown: where it is not below an accuracy, degree 99 cannot
# tell the degree needed ("> 99").
# Usage: bench/degree.sh [BUILD]   (default build)
set -euo pipefail
build="${1:-build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/disturb" --degree 99 --orders 4 --cut 1e-16 --out "$work/run" >/dev/null
"$build/collect/disturb-collect" --csv --max-power 4 "$work/run" >"$work/families.csv" 2>/dev/null
python3 - "$work/families.csv" <<'PY'
import sys, collections
fam = collections.defaultdict(dict)
for line in open(sys.argv[1]):
    if line.startswith('#') or line.startswith('e,'):
        continue
    f = line.rstrip('\n').split(',')
    fam[tuple(f[:11])][int(f[11])] = float(f[12])
top = 99
print("families of total power <= 4: %d" % len(fam))
print("%6s %8s %8s %8s   %s" % ("alpha", "1e-6", "1e-9", "1e-12", "largest |A_99 alpha^99| (what degree 99 may leave out)"))
for a in (0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.63, 0.7, 0.8):
    # tail[m]: the largest over the families of |sum over n > m of A_n a^n|, n <= 99.
    tail = [0.0] * (top + 1)
    last = 0.0
    for amps in fam.values():
        t = 0.0
        series = [0.0] * (top + 2)
        for n, x in amps.items():
            series[n] = x * a ** n
        for m in range(top, -1, -1):
            tail[m] = max(tail[m], abs(t))
            t += series[m]
        last = max(last, abs(series[top]))
    need = []
    for eps in (1e-6, 1e-9, 1e-12):
        m = next((m for m in range(top + 1) if all(tail[k] <= eps for k in range(m, top + 1))), None)
        need.append(str(m) if m is not None and tail[m] <= eps and last < eps else "> 99")
    print("%6.2f %8s %8s %8s   %.1e" % (a, need[0], need[1], need[2], last))
PY
