#!/usr/bin/env bash
# bench_zel_load built 64-bit natively: on machines that run 32-bit programs under user-mode
# emulation, the 32-bit benchmark times the emulator as much as the loader. The loader's sources
# and those it reads and allocates through are compiled with the product's flags
# (cmake/Build32.cmake) but for -m32; bench/engine/zel/ZelNativeMemory.cpp maps the engine heap
# below 4 GB, where the 4-byte pointer fields of loaded data can hold its addresses. The
# benchmark's record keeps its 64 bytes with a table pointer of 8.
#   scripts/zel_load_native64.sh [REPETITIONS [MEGABYTES ...]]         build and run
#   CORE=N,M scripts/zel_load_native64.sh [...]                        the run pinned to cores N and M
#                                                                      (loading relocates a large segment
#                                                                      on a second thread)
#   CALLGRIND=1 scripts/zel_load_native64.sh [...]                     under callgrind
#                                                                      (build/zel-native/callgrind.out)
#   BUILD_ONLY=1 scripts/zel_load_native64.sh                          build, do not run
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/zel-native
mkdir -p "$out/zel" "$out/bin"
sources=(
    engine/zel/CZelFile.cpp engine/zel/CZelFixupManager.cpp engine/zel/CZelWordCheck.cpp engine/zel/ZelRecordWords.cpp
    engine/devices/PlatformMemory.cpp
    core/riff/CZRiffFile.cpp core/file/CZFile.cpp core/file/CZFilePlat.cpp core/compress/CKzqCompressor.cpp
    core/names/CCRC32.cpp core/heap/ZFreeBlockIndex.cpp core/heap/ZHeapArena.cpp core/heap/ZHeapActivity.cpp core/heap/engine/ZEngineHeap.cpp
    core/heap/engine/ZNewDelete.cpp core/heap/engine/ZFatalWindowed.cpp core/output/ZOutput.cpp
    core/output/TextFormat.cpp
    compat/win32/src/resources.cpp compat/win32/src/paths.cpp compat/win32/src/find.cpp
    compat/win32/src/folder_index.cpp compat/win32/src/debug_output.cpp
    bench/engine/zel/ZelNativeMemory.cpp bench/engine/zel/ZelLoadBench.cpp
)
flags=(-std=c++17 -pthread -O2 -g -DNDEBUG -msse2 -mfpmath=sse -ffp-contract=off -fno-lifetime-dse -fno-strict-aliasing -Wall -Wextra
    -DMG_WIN32_TYPES_64 -D_FILE_OFFSET_BITS=64 -I. -Ibench -Icompat/win32/include
    -DZEL_BENCH_DATA="\"$PWD/$out/zel\"")
g++ "${flags[@]}" -fPIE "${sources[@]}" -o "$out/bin/bench_zel_load_native64"
[ "${BUILD_ONLY:-0}" = 1 ] && exit 0
run=("$out/bin/bench_zel_load_native64" "$@")
if [ "${CALLGRIND:-0}" = 1 ]; then
    run=(valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" "${run[@]}")
fi
if [ -n "${CORE:-}" ]; then
    run=(taskset -c "$CORE" "${run[@]}")
fi
"${run[@]}"
