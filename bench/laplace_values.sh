#!/bin/sh
# The closed form's values on an alpha array against single-alpha calls (bench/laplace_values.py): builds
# the module and disturb-laplace in BUILD, then runs the script there.
# Usage: bench/laplace_values.sh [BUILD-FOLDER] [MAX-POWER] [ROUNDS]   (default build, 4, 7)
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-"$SRC/build"}
cmake -S "$SRC" -B "$BUILD" >/dev/null
cmake --build "$BUILD" -j4 --target disturb_core disturb-laplace >/dev/null
PYTHON=$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
PYTHONPATH="$BUILD/python" "${PYTHON:-/usr/bin/python3}" "$SRC/bench/laplace_values.py" "$BUILD/laplace/disturb-laplace" "${2:-4}" "${3:-7}"
