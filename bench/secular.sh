#!/bin/sh
# disturb-secular: the exact forms degree by degree (seconds, terms, peak memory, one core), the values
# and gradients of degrees 0..20 at 1e5 points, and whole-process wall time and peak memory of the
# program for --degree 20, 30 and 40 (best of RUNS runs, taken in turn), and the same for the element
# form (--elements) at degrees 8, 10 and 12 (up to ELMAX).
# Usage: bench/secular.sh [BUILD-FOLDER] [RUNS] [NMAX] [ELMAX]
#        (default build-bench in the source tree, 3 runs, 40, 12)
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-"$SRC/build-bench"}
RUNS=${2:-3}
NMAX=${3:-40}
ELMAX=${4:-12}
cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DDISTURB_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j4 --target disturb-secular secularbench >/dev/null
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
ONE="taskset -c $(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')"

"$BUILD/bench/secularbench" "$NMAX" "$RUNS"
for F in "20 " "30 " "40 " "8 --elements" "10 --elements" "12 --elements"; do
    N=${F%% *}
    E=${F#* }
    if [ -n "$E" ]; then [ "$N" -le "$ELMAX" ] || continue; else [ "$N" -le "$NMAX" ] || continue; fi
    B=""
    for i in $(seq "$RUNS"); do
        $ONE /usr/bin/time -f "%e %M" -o "$SCRATCH/time.txt" "$BUILD/secular/disturb-secular" --degree "$N" $E --csv >"$SCRATCH/out.csv"
        T=$(cat "$SCRATCH/time.txt")
        if [ -z "$B" ] || [ "$(echo "${T%% *} < ${B%% *}" | bc)" = 1 ]; then B=$T; fi
    done
    echo "disturb-secular --degree $N $E --csv: $(($(wc -l <"$SCRATCH/out.csv") - 1)) terms, ${B%% *} s, ${B##* } kB, $(wc -c <"$SCRATCH/out.csv") bytes"
done
