#!/bin/sh
# The products of the speed table, one thread pinned to one core: for each, bench/multfiles's ns a
# admissible pair warm (median) and cold (first run) beside the machine's limit at its table size.
# The series come from the runs that make them: no options, +4 (--orders 14:2,12:6,10:12,8), +6
# (--orders 16:2,14:6,12:12,10) and --degree 99 --orders 6, written once into FOLDER (a scratch
# folder by default; given, it is kept and reused).
# Usage: bench/products.sh [BUILD-FOLDER] [RUNS] [CORE] [FOLDER]   (build-bench, 7 runs, core 2)
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-"$SRC/build-bench"}
RUNS=${2:-7}
CORE=${3:-2}
if [ -n "${4:-}" ]; then
    DATA=$4
else
    DATA=$(mktemp -d)
    trap 'rm -rf "$DATA"' EXIT
fi
# The series of one run into DATA/NAME, unless there already.
series() {
    NAME=$1
    shift
    [ -f "$DATA/$NAME/pol01.txt" ] || "$BUILD/disturb" "$@" --out "$DATA/$NAME" >/dev/null
}
series default
series plus4 --orders 14:2,12:6,10:12,8
series plus6 --orders 16:2,14:6,12:12,10
series degree99 --degree 99 --orders 6
while read -r RUN A B ORDER WHAT; do
    echo "$WHAT: $A x $B, order $ORDER"
    taskset -c "$CORE" "$BUILD/bench/multfiles" "$DATA/$RUN/$A.txt" "$DATA/$RUN/$B.txt" "$ORDER" "$RUNS" 1
done <<'LIST'
default pol01 pol01 10 the default run's largest
default pol05 pec05 8 the default run
plus4 pol01 pec01 14 the +4 run
plus4 pol03 pec03 12 the +4 run
plus4 pol01 pol06 12 the +4 run's largest
plus6 pol01 pol06 14 the +6 run's largest
degree99 pol98 pol01 6 the degree-99 run's largest
degree99 pol99 pec99 6 the degree-99 run
LIST
