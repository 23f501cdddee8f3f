#!/bin/sh
# The high degrees: for --degree 99 --orders 6 and --degree 99 --orders 10:2,8:6,6:12,4, the wall
# time and peak memory on one thread and on all cores (the cores of the affinity mask), best of RUNS
# runs of each in turn, writing included, and the median speed-up of the pairs; then, one thread, by
# bench/multfiles, the ns per admissible pair of the largest products of --degree 99 --orders 6 (P_98 times cos H, a step of the Legendre chain, and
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
# One thread and all cores in turn, RUNS pairs: the best of each, and the median of the pairs'
# ratios, which holds when the machine's speed drifts between the two (a single core's speed swings
# far more with the neighbours' load than the run on all cores does).
for ORDERS in "10:2,8:6,6:12,4" "6"; do
    PAIRS=""
    ONE=""
    ALL=""
    for i in $(seq "$RUNS"); do
        A=$(once --degree 99 --orders "$ORDERS" --threads 1)
        B=$(once --degree 99 --orders "$ORDERS")
        PAIRS="$PAIRS $(echo "scale=3; ${A%% *} / ${B%% *}" | bc)"
        if [ -z "$ONE" ] || [ "$(echo "${A%% *} < ${ONE%% *}" | bc)" = 1 ]; then ONE=$A; fi
        if [ -z "$ALL" ] || [ "$(echo "${B%% *} < ${ALL%% *}" | bc)" = 1 ]; then ALL=$B; fi
    done
    MEDIAN=$(echo "$PAIRS" | tr ' ' '\n' | grep . | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}')
    echo "--degree 99 --orders $ORDERS: 1 thread ${ONE%% *} s ${ONE##* } kB; all cores ${ALL%% *} s ${ALL##* } kB;" \
        "speed-up of the best $(echo "scale=2; ${ONE%% *} / ${ALL%% *}" | bc), median of $RUNS pairs $MEDIAN"
done
# The last run's files are those of --degree 99 --orders 6.
mkdir "$SCRATCH/default"
"$BUILD/disturb" --threads 1 --out "$SCRATCH/default" >/dev/null
"$BUILD/bench/multfiles" "$SCRATCH/default/pol01.txt" "$SCRATCH/default/pol01.txt" 10 7 1
"$BUILD/bench/multfiles" "$SCRATCH/out/pol98.txt" "$SCRATCH/out/pol01.txt" 6 7 1
"$BUILD/bench/multfiles" "$SCRATCH/out/pol99.txt" "$SCRATCH/out/pec99.txt" 6 7 1
