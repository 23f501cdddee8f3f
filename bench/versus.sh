#!/bin/sh
# Two builds of the program in turn on the same run: RUNS pairs A B A B ..., each into a folder of its
# own kept from run to run (a rerun replaces the files of the one before), and the medians of A's wall
# seconds, of B's and of the pairs' ratios A/B, which hold when the machine's speed drifts (a shared
# machine: quote the ratio). The builds are used as they are (configure them Release).
# Usage: bench/versus.sh BUILD-A BUILD-B [RUNS] [DISTURB-OPTIONS...]   (default 21 runs, no options)
#   e.g. bench/versus.sh build ../base/build 21 --degree 40 --orders 10
set -eu
A=$(cd "$1" && pwd)
B=$(cd "$2" && pwd)
shift 2
RUNS=21
case "${1:-}" in
--* | "") ;;
*) RUNS=$1; shift ;;
esac
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
mkdir "$SCRATCH/a" "$SCRATCH/b"

# The wall seconds of one run of build $1 into folder $2.
once() {
    build=$1
    dir=$2
    shift 2
    t0=$(date +%s%N)
    (cd "$dir" && "$build/disturb" "$@" >/dev/null 2>&1) || { echo "run of $build failed" >&2; exit 1; }
    t1=$(date +%s%N)
    echo "scale=4; ($t1 - $t0) / 1000000000" | bc
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# A first run of each, not counted: the folders then hold a run to replace.
once "$A" "$SCRATCH/a" "$@" >/dev/null
once "$B" "$SCRATCH/b" "$@" >/dev/null
: >"$SCRATCH/ta"
: >"$SCRATCH/tb"
: >"$SCRATCH/ratio"
for i in $(seq "$RUNS"); do
    ta=$(once "$A" "$SCRATCH/a" "$@")
    tb=$(once "$B" "$SCRATCH/b" "$@")
    echo "$ta" >>"$SCRATCH/ta"
    echo "$tb" >>"$SCRATCH/tb"
    echo "scale=4; $ta / $tb" | bc >>"$SCRATCH/ratio"
done
echo "run ${*:-(no options)}, $RUNS pairs: A $(median <"$SCRATCH/ta") s, B $(median <"$SCRATCH/tb") s, A/B $(median <"$SCRATCH/ratio") (medians; load $(cut -d' ' -f1 /proc/loadavg))"
