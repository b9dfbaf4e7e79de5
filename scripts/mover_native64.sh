#!/usr/bin/env bash
# world_mover_bench's movers built 64-bit natively: on machines that run 32-bit programs under
# user-mode emulation, the 32-bit benchmark times the emulator as much as the movers. The engine
# sources on the movers' path form a shared library, as the engine library is built, with
# bench/engine/world/MoverNativeStubs.cpp standing in for the parts of the library they name and
# the movers never call; the driver and the benchmark's mover class form the program that loads
# it. The flags are the product's (cmake/Build32.cmake) but for -m32.
#   scripts/mover_native64.sh [RUNS]                 build and run
#   CORE=N scripts/mover_native64.sh [RUNS]          the run pinned to core N
#   CALLGRIND=1 scripts/mover_native64.sh [RUNS]     under callgrind (build/mover-native/callgrind.out)
#   BUILD_ONLY=1 scripts/mover_native64.sh           build, do not run
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/mover-native
mkdir -p "$out"
library=(
    engine/object/GObject.cpp engine/object/GObjectRegistry.cpp engine/object/GObjectHandles.cpp
    engine/object/GObjectEditable.cpp engine/object/EditableInfo.cpp engine/object/GPosRot.cpp
    engine/object/CGameTimer.cpp engine/world/CMover.cpp engine/world/GMover.cpp engine/world/GmvWorld.cpp
    core/math/CVector.cpp core/math/CMatrix.cpp core/math/CAngles.cpp core/math/MathTables.cpp
    core/names/CCRC32.cpp core/names/CRandom.cpp core/output/ZOutput.cpp core/output/TextFormat.cpp
    core/heap/console/ZConsoleHeap.cpp core/heap/console/ZFatalConsole.cpp core/heap/ZHeapActivity.cpp
    compat/win32/src/perf_counter.cpp compat/win32/src/debug_output.cpp
)
flags=(-std=c++17 -O2 -g -DNDEBUG -msse2 -mfpmath=sse -ffp-contract=off -fno-lifetime-dse -fno-strict-aliasing -Wall -Wextra
    -DMG_WIN32_TYPES_64 -D_FILE_OFFSET_BITS=64 -I. -Ibench -Icompat/win32/include -Icompat/dsound/include
    -Icompat/d3d9/include)
g++ "${flags[@]}" -fPIC -shared "${library[@]}" bench/engine/world/MoverNativeStubs.cpp -o "$out/libmovers.so"
g++ "${flags[@]}" -fPIE bench/engine/world/MoverNativeBench.cpp bench/engine/world/MoverRuns.cpp \
    -L"$out" -lmovers -Wl,-rpath,"$PWD/$out" -o "$out/mover_native64"
[ "${BUILD_ONLY:-0}" = 1 ] && exit 0
run=("$out/mover_native64" "$@")
if [ "${CALLGRIND:-0}" = 1 ]; then
    run=(valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" "${run[@]}")
fi
# Pinning wraps the whole command, so callgrind profiles the benchmark, not taskset.
[ -n "${CORE:-}" ] && run=(taskset -c "$CORE" "${run[@]}")
"${run[@]}"
