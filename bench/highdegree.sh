#!/bin/sh
# The high degrees: for --degree 99 --orders 6 and --degree 99 --orders 10:2,8:6,6:12,4, the wall
# time and peak memory on one thread and on all cores (the cores of the affinity mask), best of RUNS
# runs each, writing included; then, one thread, by bench/multfiles, the ns per admissible pair of
# the largest products of --degree 99 --orders 6 (P_98 times cos H, a step of the Legendre chain, and
# P_99 times (1/r')(r/r')^99) beside P_1 times P_1 at order 10 of the run without options.
# Targets: --degree 99 --orders 6 at most 5 s on one thread and 1.5 s on 15 cores; the largest
# product at most 1.5 times the ns a pair of P_1 times P_1.
# Usage: bench/highdegree.sh [BUILD-FOLDER] [RUNS]   (default build-bench in the source tree, 3 runs)
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-"$SRC/build-bench"}
RUNS=${2:-3}
. "$SRC/bench/bestof.sh"

echo "cores of the affinity mask: $(nproc)"
for ORDERS in "10:2,8:6,6:12,4" "6"; do
    ONE=$(best --degree 99 --orders "$ORDERS" --threads 1)
    ALL=$(best --degree 99 --orders "$ORDERS")
    echo "--degree 99 --orders $ORDERS: 1 thread ${ONE%% *} s ${ONE##* } kB; all cores ${ALL%% *} s ${ALL##* } kB;" \
        "speed-up $(echo "scale=2; ${ONE%% *} / ${ALL%% *}" | bc)"
done
# The last run's files are those of --degree 99 --orders 6.
mkdir "$SCRATCH/default"
"$BUILD/disturb" --threads 1 --out "$SCRATCH/default" >/dev/null
"$BUILD/bench/multfiles" "$SCRATCH/default/pol01.txt" "$SCRATCH/default/pol01.txt" 10 7 1
"$BUILD/bench/multfiles" "$SCRATCH/out/pol98.txt" "$SCRATCH/out/pol01.txt" 6 7 1
"$BUILD/bench/multfiles" "$SCRATCH/out/pol99.txt" "$SCRATCH/out/pec99.txt" 6 7 1
