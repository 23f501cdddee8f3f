#!/bin/sh
# disturb-check timed on a run: builds Release, writes the run with the options given (the same
# --orders and --cut go to the check), then times the whole check (head lines, keys, coefficient test,
# value test) REPEAT times with one thread on one core and with every core of the affinity mask,
# alternating, and prints each time and the best of each.
# Target: the run without options checked in at most 3 s with all cores.
# Usage: bench/check.sh [BUILD-FOLDER] [DISTURB-OPTIONS...]   (default build-bench; REPEAT=5, CORE=3)
#   e.g. bench/check.sh build-bench --orders 12:2,10:6,8:12,6
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD="$SRC/build-bench"
case "${1:-}" in
--* | "") ;;
*) BUILD=$1; shift ;;
esac
REPEAT=${REPEAT:-5}
CORE=${CORE:-3}
cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DDISTURB_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j8 --target disturb disturb-check >/dev/null
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
"$BUILD/disturb" "$@" --out "$SCRATCH/run" >/dev/null
# The check takes the run's --orders and --cut; --degree is read from the names.
CHECKARGS=""
while [ $# -gt 0 ]; do
    case "$1" in
    --orders | --cut) CHECKARGS="$CHECKARGS $1 $2"; shift 2 ;;
    --orders=* | --cut=*) CHECKARGS="$CHECKARGS $1"; shift ;;
    --degree) shift 2 ;;
    *) shift ;;
    esac
done
one() { # label, then the command
    label=$1; shift
    /usr/bin/time -f "%e" -o "$SCRATCH/t" "$@" >"$SCRATCH/out" || { echo "check failed:"; tail "$SCRATCH/out"; exit 1; }
    echo "$label $(cat "$SCRATCH/t")"
}
i=0
while [ $i -lt "$REPEAT" ]; do
    one "1 thread on core $CORE:" taskset -c "$CORE" "$BUILD/check/disturb-check" --threads 1 $CHECKARGS "$SCRATCH/run"
    one "all cores:" "$BUILD/check/disturb-check" $CHECKARGS "$SCRATCH/run"
    i=$((i + 1))
done | tee "$SCRATCH/times"
echo "best: 1 thread $(grep '^1 thread' "$SCRATCH/times" | awk '{print $NF}' | sort -g | head -1) s," \
    "all $(head -1 "$SCRATCH/out" | sed 's/.*, \([0-9]*\) threads/\1/') threads $(grep '^all' "$SCRATCH/times" | awk '{print $NF}' | sort -g | head -1) s"
