#!/bin/sh
# disturb-laplace: wall time and peak memory of the closed forms for total power N = 2, 4, ... NMAX
# on all cores and on one, of their values for |j| <= 8 at one alpha (0.63 and 0.99), and of the
# comparison with a Legendre run of degree 60, order 6; best of RUNS runs each, taken in turn.
# Usage: bench/laplace.sh [BUILD-FOLDER] [RUNS] [NMAX]   (default build-bench in the source tree, 3 runs, 12)
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-"$SRC/build-bench"}
RUNS=${2:-3}
NMAX=${3:-12}
cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DDISTURB_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j8 --target disturb disturb-laplace >/dev/null
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT

# Best wall seconds and the peak resident kB of that run of disturb-laplace "$@".
best() {
    B=""
    for i in $(seq "$RUNS"); do
        /usr/bin/time -f "%e %M" -o "$SCRATCH/time.txt" "$BUILD/laplace/disturb-laplace" "$@" >"$SCRATCH/out.txt"
        T=$(cat "$SCRATCH/time.txt")
        if [ -z "$B" ] || [ "$(echo "${T%% *} < ${B%% *}" | bc)" = 1 ]; then B=$T; fi
    done
    echo "$B"
}

echo "cores of the affinity mask: $(nproc)"
N=2
while [ "$N" -le "$NMAX" ]; do
    ALL=$(best --max-power "$N")
    FORMS=$(sed -n 4p "$SCRATCH/out.txt")
    ONE=$(best --max-power "$N" --threads 1)
    echo "power <= $N: $FORMS; all cores ${ALL%% *} s ${ALL##* } kB; 1 thread ${ONE%% *} s ${ONE##* } kB"
    N=$((N + 2))
done
for A in 0.63 0.99; do
    V=$(best --max-power 6 --alpha "$A" --jmax 8)
    echo "values, power <= 6, |j| <= 8, alpha = $A: $(head -1 "$SCRATCH/out.txt" | sed 's/.*, //'); ${V%% *} s ${V##* } kB"
done
"$BUILD/disturb" --degree 60 --orders 6 --cut 0 --out "$SCRATCH/run" >/dev/null
V=$(best --verify-against "$SCRATCH/run")
echo "comparison with the run of degree 60, order 6: $(tail -1 "$SCRATCH/out.txt"); ${V%% *} s ${V##* } kB"
