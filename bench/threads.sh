#!/bin/sh
# Runs on all cores against one: for each configuration, the wall time and peak memory with
# --threads 1 and with the default (the cores of the affinity mask), best of RUNS runs each, taken
# in turn; then the speed-up curve of the largest product of the +4 run (P_1 times P_6 at order 12,
# a step of the Legendre chain) on 1, 2, 4, 8 and 15 threads by bench/multfiles.
# Usage: bench/threads.sh [BUILD-FOLDER] [RUNS]   (default build-bench in the source tree, 3 runs)
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-"$SRC/build-bench"}
RUNS=${2:-3}
. "$SRC/bench/bestof.sh"

echo "cores of the affinity mask: $(nproc)"
for ORDERS in "" "12:2,10:6,8:12,6" "14:2,12:6,10:12,8" "16:2,14:6,12:12,10"; do
    set --
    [ -n "$ORDERS" ] && set -- --orders "$ORDERS"
    ONE=$(best "$@" --threads 1)
    ALL=$(best "$@")
    echo "${ORDERS:-(no options)}: 1 thread ${ONE%% *} s ${ONE##* } kB; all cores ${ALL%% *} s ${ALL##* } kB;" \
        "speed-up $(echo "scale=2; ${ONE%% *} / ${ALL%% *}" | bc)"
    if [ "$ORDERS" = "14:2,12:6,10:12,8" ]; then cp "$SCRATCH/out/pol01.txt" "$SCRATCH/out/pol06.txt" "$SCRATCH"; fi
done

for T in 1 2 4 8 15; do
    "$BUILD/bench/multfiles" "$SCRATCH/pol01.txt" "$SCRATCH/pol06.txt" 12 5 "$T"
done
