#!/usr/bin/env bash
# The Direct3D 9 layer built 64-bit natively (see compat/d3d9/native64/CMakeLists.txt).
#   scripts/d3d9_native64.sh tsan    its tests under ThreadSanitizer
#   scripts/d3d9_native64.sh bench   d3d9_raster_bench, optimised, against 64-bit Mesa
#   scripts/d3d9_native64.sh terrain [FRAMES]
#       one frame of render_terrain_bench (32-bit build in build/) recorded as its device
#       calls, then drawn again and timed part by part by d3d9_replay built natively and, for
#       comparison, by the 32-bit build's (emulated where the machine emulates 32-bit
#       programs); both first check the replayed pixels against the recorded frame's. Timing
#       runs pinned to core ${CORE:-7} (one raster thread); PERF=1 runs the native replay
#       under perf record instead.
#   BUILD_ONLY=1 scripts/d3d9_native64.sh
#       the native programs of bench and terrain built, not run (tsan's are built by its run)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-tsan}
jobs=${JOBS:-3}
if [ "${BUILD_ONLY:-0}" = 1 ]; then
    cmake -S compat/d3d9/native64 -B build/d3d9-native -DCMAKE_BUILD_TYPE=Release \
        -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
    cmake --build build/d3d9-native -j"$jobs" --target d3d9_raster_bench d3d9_replay >/dev/null
    exit 0
fi
case "$mode" in
tsan)
    cmake -S compat/d3d9/native64 -B build/d3d9-tsan -DMG_TSAN=ON -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
    cmake --build build/d3d9-tsan -j"$jobs" --target d3d9_tests
    # One raster thread per core; the thread tests set 0 to 8 threads themselves.
    unset MG_RASTER_THREADS
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build/d3d9-tsan/d3d9_tests --gtest_brief=1
    ;;
bench)
    cmake -S compat/d3d9/native64 -B build/d3d9-native -DCMAKE_BUILD_TYPE=Release \
        -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
    cmake --build build/d3d9-native -j"$jobs" --target d3d9_raster_bench
    build/d3d9-native/d3d9_raster_bench "${@:2}"
    ;;
terrain)
    frames=${2:-10}
    core=${CORE:-7}
    cmake --build build -j"$jobs" --target render_terrain_bench d3d9_replay >/dev/null
    mkdir -p build/replay
    calls=$PWD/build/replay/terrain.calls
    build/bin/render_terrain_bench --record "$calls" | grep -v '^\*\*'
    cmake -S compat/d3d9/native64 -B build/d3d9-native -DCMAKE_BUILD_TYPE=Release \
        -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
    cmake --build build/d3d9-native -j"$jobs" --target d3d9_replay >/dev/null
    if [ "${PERF:-0}" = 1 ]; then
        taskset -c "$core" perf record -g -o build/replay/perf.data build/d3d9-native/d3d9_replay "$calls" "$frames"
        exit
    fi
    echo "native 64-bit, not emulated:"
    taskset -c "$core" build/d3d9-native/d3d9_replay "$calls" "$frames"
    echo "32-bit build (emulated on machines that run 32-bit programs under emulation):"
    taskset -c "$core" build/bin/d3d9_replay "$calls" "$frames"
    ;;
*)
    echo "usage: $0 tsan|bench|terrain" >&2
    exit 2
    ;;
esac
