#!/bin/sh
# The least address space (ulimit -v, in kB) under which a run completes, on one thread and on
# fifteen, for the default run and the +4 and +6 orders; and whether fifteen threads stay within
# 1.5 times the one-thread limit plus 50 MB. Bisection to 2 percent, each probe one run.
# Usage: bench/addressspace.sh [DISTURB] [ORDERS...]   (default build/disturb; all three runs)
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
EXE=${1:-"$SRC/build/disturb"}
[ $# -gt 0 ] && shift
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT

# 0 when the run of "$@" completes under a limit of $1 kB.
fits() {
    LIMIT=$1
    shift
    rm -rf "$SCRATCH/out"
    (ulimit -v "$LIMIT" && exec "$EXE" "$@" --out "$SCRATCH/out") >/dev/null 2>&1
}

# The least limit in kB under which "$@" completes, between 8 MB and 16 GB.
least() {
    LO=8000
    HI=16000000
    fits "$HI" "$@" || { echo "never"; return; }
    while [ $((HI - LO)) -gt $((HI / 50)) ]; do
        MID=$(((LO + HI) / 2))
        if fits "$MID" "$@"; then HI=$MID; else LO=$MID; fi
    done
    echo "$HI"
}

[ $# -gt 0 ] || set -- default 14:2,12:6,10:12,8 16:2,14:6,12:12,10
for ORDERS in "$@"; do
    if [ "$ORDERS" = default ]; then OPT=""; else OPT="--orders $ORDERS"; fi
    # shellcheck disable=SC2086
    ONE=$(least $OPT --threads 1)
    # shellcheck disable=SC2086
    MANY=$(least $OPT --threads 15)
    BOUND=$((ONE * 3 / 2 + 50000))
    VERDICT=$([ "$MANY" -le "$BOUND" ] && echo within || echo BEYOND)
    echo "$ORDERS: 1 thread $ONE kB, 15 threads $MANY kB, bound $BOUND kB: $VERDICT"
done
