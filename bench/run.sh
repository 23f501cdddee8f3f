#!/bin/sh
# A complete job, timed: builds Release, runs the program with the options given in a scratch folder
# under /usr/bin/time -v and prints the wall time, the peak resident memory and the "puf" total; for
# the run without options also the breakdown by stage and by kind of work (runbreakdown).
# Targets, one thread: no options 0.5 s and 48 MB; --orders 12:2,10:6,8:12,6 0.8 s and 120 MB;
# --orders 14:2,12:6,10:12,8 4 s and 300 MB.
# Usage: bench/run.sh [BUILD-FOLDER] [DISTURB-OPTIONS...]   (default build-bench in the source tree)
#   e.g. bench/run.sh build-bench --orders 12:2,10:6,8:12,6
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD="$SRC/build-bench"
case "${1:-}" in
--* | "") ;;
*) BUILD=$1; shift ;;
esac
cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DDISTURB_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j8 --target disturb runbreakdown >/dev/null
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
( cd "$SCRATCH" && /usr/bin/time -v "$BUILD/disturb" "$@" >stdout.txt 2>time.txt ) || {
    echo "run failed:"; cat "$SCRATCH/time.txt"; exit 1; }
WALL=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$SCRATCH/time.txt")
RSS=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$SCRATCH/time.txt")
TOTAL=$(sed -n 's/^for n= *[0-9]* there are [0-9]* terms sum \([0-9]*\) terms.*/\1/p' "$SCRATCH/stdout.txt" | tail -n 1)
echo "run ${*:-(no options)}: wall $WALL (m:ss), peak resident $RSS kB, $TOTAL puf terms ($(ls "$SCRATCH"/p*.txt | wc -l) files, $(wc -l <"$SCRATCH/stdout.txt") console lines)"
[ $# -eq 0 ] && "$BUILD/bench/runbreakdown"
exit 0
