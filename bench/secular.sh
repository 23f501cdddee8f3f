#!/bin/sh
# disturb-secular: the exact forms degree by degree (seconds, terms, peak memory, one core), the values
# and gradients of degrees 0..20 at 1e5 points, and whole-process wall time and peak memory of the
# program for --degree 20, 30 and 40 (best of RUNS runs, taken in turn).
# Usage: bench/secular.sh [BUILD-FOLDER] [RUNS] [NMAX]   (default build-bench in the source tree, 3 runs, 40)
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-"$SRC/build-bench"}
RUNS=${2:-3}
NMAX=${3:-40}
cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DDISTURB_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j4 --target disturb-secular secularbench >/dev/null
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
ONE="taskset -c $(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')"

"$BUILD/bench/secularbench" "$NMAX" "$RUNS"
for N in 20 30 40; do
    [ "$N" -le "$NMAX" ] || continue
    B=""
    for i in $(seq "$RUNS"); do
        $ONE /usr/bin/time -f "%e %M" -o "$SCRATCH/time.txt" "$BUILD/secular/disturb-secular" --degree "$N" --csv >"$SCRATCH/out.csv"
        T=$(cat "$SCRATCH/time.txt")
        if [ -z "$B" ] || [ "$(echo "${T%% *} < ${B%% *}" | bc)" = 1 ]; then B=$T; fi
    done
    echo "disturb-secular --degree $N --csv: $(($(wc -l <"$SCRATCH/out.csv") - 1)) terms, ${B%% *} s, ${B##* } kB, $(wc -c <"$SCRATCH/out.csv") bytes"
done
