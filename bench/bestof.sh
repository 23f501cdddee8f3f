# Sourced by the run benchmarks: builds disturb and multfiles into $BUILD (tests off) and defines
# once and best, the wall seconds and the peak resident kB of one run, and the best of RUNS runs, of
# disturb "$@" into a scratch folder. Needs SRC, BUILD and RUNS set.
cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DDISTURB_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j8 --target disturb multfiles >/dev/null
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT

# The wall seconds and the peak resident kB of one run.
once() {
    rm -rf "$SCRATCH/out"
    /usr/bin/time -f "%e %M" -o "$SCRATCH/time.txt" "$BUILD/disturb" "$@" --out "$SCRATCH/out" >/dev/null
    cat "$SCRATCH/time.txt"
}

best() {
    B=""
    for i in $(seq "$RUNS"); do
        T=$(once "$@")
        if [ -z "$B" ] || [ "$(echo "${T%% *} < ${B%% *}" | bc)" = 1 ]; then B=$T; fi
    done
    echo "$B"
}
