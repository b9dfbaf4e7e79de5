#!/usr/bin/env bash
# Builds everything from scratch and runs every test: first the normal build in build/, then the
# sanitizer build (AddressSanitizer and UndefinedBehaviorSanitizer, -DMG_SANITIZE=ON) in
# build-sanitize/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
# A sanitizer report ends the process, so that it fails the test even when it comes from a
# child process whose output is discarded.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

# Warnings are errors here (a user's own build only warns).
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMG_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# The sanitizer pass covers the readers of outside data and every engine test program (the
# sanitizer_tests target, and the only tests of that build).
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMG_SANITIZE=ON
cmake --build build-sanitize -j"$jobs" --target sanitizer_tests
ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

# The Direct3D 9 layer's threads under ThreadSanitizer, which needs a 64-bit build of the layer.
JOBS="$jobs" bash scripts/d3d9_native64.sh tsan

# The benchmarks' 64-bit native builds (scripts/*_native64.sh), built and not run: nothing is
# timed, but none of them stops building unseen. Two run at a time, each with half the cores,
# the two large CMake builds first; each script's output is kept in build/native64-checks/ and
# shown when its build fails.
mkdir -p build/native64-checks
native64=(scripts/converter_native64.sh scripts/d3d9_native64.sh)
for script in scripts/*_native64.sh; do
    case " ${native64[*]} " in *" $script "*) ;; *) native64+=("$script") ;; esac
done
half=$(( jobs > 1 ? jobs / 2 : 1 ))
printf '%s\n' "${native64[@]}" | BUILD_ONLY=1 JOBS="$half" xargs -P 2 -I{} bash -c \
    'log=build/native64-checks/$(basename {} .sh).log; bash {} >"$log" 2>&1 || { echo "{}: build failed:"; cat "$log"; exit 1; }'

# Every skipped test case with its reason, from the results the GoogleTest programs wrote during
# this run (SECONDS counts from this script's start): CTest counts a skip as a pass, so without
# this a case that could not run here would go unseen. The listing never fails the run.
python3 scripts/list_skipped.py --since "$(($(date +%s) - SECONDS))" build/test-results \
    build-sanitize/test-results || true
