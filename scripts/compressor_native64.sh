#!/usr/bin/env bash
# The stream compressor benchmark built 64-bit natively: on machines that run 32-bit programs
# under user-mode emulation, the 32-bit core_compressor_bench times the emulator as much as the
# codecs (and the emulator's costs differ from the hardware's, so the ratios mislead as well).
#   scripts/compressor_native64.sh [REPETITIONS]
#   BUILD_ONLY=1 scripts/compressor_native64.sh     build, do not run
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/compressor-native
mkdir -p "$out"
g++ -std=c++17 -O2 -msse2 -DMG_WIN32_TYPES_64 -DMG_TESTDATA_DIR="\"$(cd .. && pwd)/shared/testdata\"" -I. -Ibench \
    -Icompat/win32/include core/compress/CKzqCompressor.cpp core/heap/console/ZConsoleHeap.cpp \
    core/heap/ZHeapActivity.cpp core/heap/console/ZFatalConsole.cpp core/output/ZOutput.cpp core/output/TextFormat.cpp \
    compat/win32/src/debug_output.cpp bench/core/CompressorBench.cpp /usr/lib/x86_64-linux-gnu/liblz4.so.1 -lz \
    -o "$out/core_compressor_bench"
[ "${BUILD_ONLY:-0}" = 1 ] && exit 0
"$out/core_compressor_bench" "$@"
