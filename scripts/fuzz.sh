#!/usr/bin/env bash
# scripts/fuzz.sh READER [COUNT] [SEED] [FIRST]
# Runs COUNT (default 1000) seeded mutations of real inputs through one reader of outside data,
# built with AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz/, and reports every
# crash, hang (time-out, MG_FUZZ_TIMEOUT seconds a case, default 30) and sanitizer report with
# the input that reproduces it (build-fuzz/findings/READER-SEED-CASE.input and .log); cases
# start at FIRST (default 0), so `fuzz.sh READER 1 SEED CASE` runs a reported case alone. Exit 0
# when nothing was found. `fuzz.sh --list` lists each reader with the driver that runs it.
set -euo pipefail
cd "$(dirname "$0")/.."

# The readers and their drivers, from the one table the tests check against the drivers.
readers=()
declare -A drivers descriptions
while read -r name driver description; do
    case "$name" in '' | '#'*) continue ;; esac
    readers+=("$name")
    drivers[$name]=$driver
    descriptions[$name]=$description
done <tests/fuzz/readers.txt

reader=${1:-}
count=${2:-1000}
seed=${3:-1}
first=${4:-0}
if [ "$reader" = --list ]; then
    for name in "${readers[@]}"; do
        echo "$name ${drivers[$name]}"
    done
    exit 0
fi
driver=
[ -n "$reader" ] && driver=${drivers[$reader]-}
case "$driver" in
    fuzz_converter) driver=bin/fuzz_converter ;;
    fuzz_engine) driver=tests/engine/zel/zeldata/bin/fuzz_engine ;;
    *)
        awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0" >&2
        echo "Readers:" >&2
        for name in "${readers[@]}"; do
            printf '  %-13s%s\n' "$name" "${descriptions[$name]}" >&2
        done
        exit 2
        ;;
esac

build=build-fuzz
mkdir -p "$build"
# Campaigns of several readers may start at once: one configures and builds while the others
# wait for it, then each runs its own driver.
exec 9>"$build/fuzz-build.lock"
flock 9
# The sanitizer build of the tests (-DMG_SANITIZE=ON: AddressSanitizer over the C heap, the
# undefined-behaviour checks but vptr and alignment, warnings kept as warnings since the
# instrumentation brings false ones), with every undefined-behaviour report ending the case.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMG_SANITIZE=ON \
    -DCMAKE_CXX_FLAGS="-fno-sanitize-recover=undefined" -DCMAKE_EXE_LINKER_FLAGS="" -DCMAKE_SHARED_LINKER_FLAGS="" >/dev/null
# Discovering the test programs' cases runs them: the leak checker must be off already
# (it waits for ever under user-mode emulation).
export ASAN_OPTIONS="detect_leaks=0:exitcode=99${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:exitcode=99:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
cmake --build "$build" -j"${MG_FUZZ_JOBS:-2}" --target fuzz_converter fuzz_engine
flock -u 9
exec 9>&-
exec "$build/$driver" "$reader" "$count" "$seed" "$build/findings" "$first"
