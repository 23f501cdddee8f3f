#!/bin/sh
# The complete job, timed: builds Release, runs the program in a scratch folder under
# /usr/bin/time -v and prints the wall time and the peak resident memory, then the breakdown by stage
# and by kind of work (runbreakdown). Targets: at most 0.5 s wall and 48 MB peak.
# Usage: bench/run.sh [BUILD-FOLDER]   (default build-bench in the source tree)
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-"$SRC/build-bench"}
cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DDISTURB_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j8 --target disturb runbreakdown >/dev/null
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
( cd "$SCRATCH" && /usr/bin/time -v "$BUILD/disturb" >stdout.txt 2>time.txt ) || {
    echo "run failed:"; cat "$SCRATCH/time.txt"; exit 1; }
WALL=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$SCRATCH/time.txt")
RSS=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$SCRATCH/time.txt")
echo "complete run: wall $WALL (m:ss), peak resident $RSS kB ($(ls "$SCRATCH"/p*.txt | wc -l) files, $(wc -l <"$SCRATCH/stdout.txt") console lines)"
"$BUILD/bench/runbreakdown"
