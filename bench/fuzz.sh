#!/usr/bin/env bash
# Fuzzes the series file reader: builds fuzz/reader_fuzz with clang++ in build-fuzz/, runs it for SECONDS
# (default 60) on a copy of fuzz/corpus/ and prints the number of executions. FUZZ_JOBS=N runs N fuzzing
# processes on one shared corpus. A finding is kept in build-fuzz/findings/ and the exit status is 1.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
jobs=${FUZZ_JOBS:-1}
cxx=${FUZZ_CXX:-clang++}

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER="$cxx" -DDISTURB_FUZZ=ON -DDISTURB_TESTS=OFF -DDISTURB_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target reader_fuzz >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
cp fuzz/corpus/* "$work/corpus/"
mkdir -p build-fuzz/findings

pids=()
for ((i = 1; i <= jobs; i++)); do
  ./build-fuzz/fuzz/reader_fuzz -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix=build-fuzz/findings/ "$work/corpus" 2>"$work/log$i" &
  pids+=($!)
done
failed=0
for ((i = 1; i <= jobs; i++)); do
  wait "${pids[i - 1]}" || failed=1
done

total=0
for ((i = 1; i <= jobs; i++)); do
  n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log$i" | tail -1)
  total=$((total + ${n:-0}))
done
echo "reader_fuzz: $jobs process(es), $secs s, $total executions, corpus $(ls "$work/corpus" | wc -l) inputs"
if [ "$failed" -ne 0 ]; then
  for ((i = 1; i <= jobs; i++)); do grep -E 'ERROR|reader_fuzz:|SUMMARY|disturb:|artifact' "$work/log$i" || true; done
  echo "reader_fuzz: FINDING, see build-fuzz/findings/" >&2
  exit 1
fi
echo "reader_fuzz: no finding"
