#!/bin/sh
# A loaded machine: the run on its default thread count against --threads 1 while BUSY processes
# (15 by default) spin beside it, each configuration RUNS times (5 by default) in turn; the median
# wall seconds of each and their ratio. Every run is bounded by LIMIT seconds (120), and the busy
# processes end with the script.
# Usage: bench/loaded.sh [DISTURB] [ORDERS] [BUSY] [RUNS]
#   (default build/disturb, the +2 orders 12:2,10:6,8:12,6)
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
EXE=${1:-"$SRC/build/disturb"}
ORDERS=${2:-12:2,10:6,8:12,6}
BUSY=${3:-15}
RUNS=${4:-5}
LIMIT=${LIMIT:-120}
SCRATCH=$(mktemp -d)
PIDS=""
cleanup() {
    for p in $PIDS; do kill "$p" 2>/dev/null || true; done
    rm -rf "$SCRATCH"
}
trap cleanup EXIT INT TERM

for i in $(seq "$BUSY"); do
    sh -c 'while :; do :; done' &
    PIDS="$PIDS $!"
done

# Wall seconds of one run with the options "$@".
wall() {
    rm -rf "$SCRATCH/out"
    /usr/bin/time -f "%e" -o "$SCRATCH/t" timeout "$LIMIT" "$EXE" --orders "$ORDERS" "$@" --out "$SCRATCH/out" >/dev/null
    cat "$SCRATCH/t"
}

median() {
    tr ' ' '\n' | grep . | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

ONE=""
DEF=""
for i in $(seq "$RUNS"); do
    ONE="$ONE $(wall --threads 1)"
    DEF="$DEF $(wall)"
done
M1=$(echo "$ONE" | median)
MD=$(echo "$DEF" | median)
echo "orders $ORDERS, $BUSY busy processes, $(nproc) cores, load $(cut -d' ' -f1-4 /proc/loadavg)"
echo "--threads 1:      $ONE  median $M1 s"
echo "default threads:  $DEF  median $MD s"
echo "ratio default / one thread: $(echo "$MD $M1" | awk '{printf "%.2f", $1 / $2}')"
