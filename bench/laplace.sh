#!/bin/sh
# disturb-laplace: wall time and peak memory of the closed forms for total power N = NMIN, NMIN + 2, ...
# NMAX on all cores and on one, the two taken in turn RUNS times (medians, and the median of the pairs'
# speed-ups, so that a machine that slows down between runs moves both alike); then the values for
# |j| <= 8 at one alpha (0.63 and 0.99) and the comparison with a Legendre run of degree 60, order 6.
# Usage: bench/laplace.sh [BUILD-FOLDER] [RUNS] [NMAX] [NMIN]
#        (default build-bench in the source tree, 3 runs, 12, 2)
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-"$SRC/build-bench"}
RUNS=${2:-3}
NMAX=${3:-12}
NMIN=${4:-2}
cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DDISTURB_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j4 --target disturb disturb-laplace >/dev/null
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
LAPLACE="$BUILD/laplace/disturb-laplace"

# One run of disturb-laplace "$@": "wall-seconds peak-kB" (its first lines kept, the rest read away).
once() {
    /usr/bin/time -f "%e %M" -o "$SCRATCH/time.txt" "$LAPLACE" "$@" | { head -n 4 >"$SCRATCH/out.txt"; cat >/dev/null; }
    cat "$SCRATCH/time.txt"
}

# The median of the numbers on standard input.
median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "cores of the affinity mask: $(nproc); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
N=$NMIN
while [ "$N" -le "$NMAX" ]; do
    : >"$SCRATCH/all.txt"
    : >"$SCRATCH/one.txt"
    : >"$SCRATCH/ratio.txt"
    for i in $(seq "$RUNS"); do
        A=$(once --max-power "$N")
        O=$(once --max-power "$N" --threads 1)
        echo "$A" >>"$SCRATCH/all.txt"
        echo "$O" >>"$SCRATCH/one.txt"
        echo "${O%% *} ${A%% *}" | awk '{ printf "%.3f\n", ($2 > 0 ? $1 / $2 : 0) }' >>"$SCRATCH/ratio.txt"
    done
    FORMS=$(sed -n 4p "$SCRATCH/out.txt")
    AW=$(cut -d' ' -f1 "$SCRATCH/all.txt" | median)
    AM=$(cut -d' ' -f2 "$SCRATCH/all.txt" | median)
    OW=$(cut -d' ' -f1 "$SCRATCH/one.txt" | median)
    OM=$(cut -d' ' -f2 "$SCRATCH/one.txt" | median)
    SP=$(median <"$SCRATCH/ratio.txt")
    LO=$(sort -g "$SCRATCH/ratio.txt" | head -1)
    HI=$(sort -g "$SCRATCH/ratio.txt" | tail -1)
    echo "power <= $N: $FORMS; all cores $AW s $AM kB; 1 thread $OW s $OM kB; speed-up $SP ($LO .. $HI)"
    N=$((N + 2))
done
for A in 0.63 0.99; do
    V=$(once --max-power 6 --alpha "$A" --jmax 8)
    echo "values, power <= 6, |j| <= 8, alpha = $A: $(head -1 "$SCRATCH/out.txt" | sed 's/.*, //'); ${V%% *} s ${V##* } kB"
done
"$BUILD/disturb" --degree 60 --orders 6 --cut 0 --out "$SCRATCH/run" >/dev/null
/usr/bin/time -f "%e %M" -o "$SCRATCH/time.txt" "$LAPLACE" --verify-against "$SCRATCH/run" >"$SCRATCH/out.txt"
V=$(cat "$SCRATCH/time.txt")
echo "comparison with the run of degree 60, order 6: $(tail -1 "$SCRATCH/out.txt"); ${V%% *} s ${V##* } kB"
