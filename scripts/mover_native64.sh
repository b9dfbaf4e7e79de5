#!/usr/bin/env bash
# world_mover_bench's movers built 64-bit natively: on machines that run 32-bit programs under
# user-mode emulation, the 32-bit benchmark times the emulator as much as the movers. The engine
# sources on the movers' path are compiled beside the driver (bench/engine/world/
# MoverNativeBench.cpp), which stands in for the parts of the library they name and never call.
# The flags are the product's (cmake/Build32.cmake) but for -m32; the library's own calls stay
# inside one program, as -fno-semantic-interposition keeps them inside the library.
#   scripts/mover_native64.sh [RUNS]                 build and run
#   CORE=N scripts/mover_native64.sh [RUNS]          the run pinned to core N
#   CALLGRIND=1 scripts/mover_native64.sh [RUNS]     under callgrind (build/mover-native/callgrind.out)
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/mover-native
mkdir -p "$out"
sources=(
    bench/engine/world/MoverNativeBench.cpp bench/engine/world/MoverRuns.cpp
    engine/object/GObject.cpp engine/object/GObjectRegistry.cpp engine/object/GObjectHandles.cpp
    engine/object/GObjectEditable.cpp engine/object/EditableInfo.cpp engine/object/GPosRot.cpp
    engine/object/CGameTimer.cpp engine/world/CMover.cpp engine/world/GMover.cpp engine/world/GmvWorld.cpp
    core/math/CVector.cpp core/math/CMatrix.cpp core/math/CAngles.cpp core/math/MathTables.cpp
    core/names/CCRC32.cpp core/output/ZOutput.cpp core/output/TextFormat.cpp
    core/heap/console/ZConsoleHeap.cpp core/heap/console/ZFatalConsole.cpp
    compat/win32/src/perf_counter.cpp compat/win32/src/debug_output.cpp
)
g++ -std=c++17 -O2 -g -msse2 -mfpmath=sse -ffp-contract=off -fno-lifetime-dse -fno-strict-aliasing -fPIE \
    -DMG_WIN32_TYPES_64 -D_FILE_OFFSET_BITS=64 -I. -Ibench -Icompat/win32/include \
    -Icompat/dsound/include -Icompat/d3d9/include "${sources[@]}" -o "$out/mover_native64"
run=("$out/mover_native64" "$@")
[ -n "${CORE:-}" ] && run=(taskset -c "$CORE" "${run[@]}")
if [ "${CALLGRIND:-0}" = 1 ]; then
    valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" "${run[@]}"
else
    "${run[@]}"
fi
