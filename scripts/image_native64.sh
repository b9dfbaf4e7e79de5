#!/usr/bin/env bash
# The mip-chain half of image_bench built 64-bit natively: on machines that run 32-bit programs
# under user-mode emulation, the 32-bit image_bench times the emulator as much as the resampler.
#   scripts/image_native64.sh [TEXTURES]
#   BUILD_ONLY=1 scripts/image_native64.sh     build, do not run
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/image-native
mkdir -p "$out"
# Section garbage collection drops the image loaders and savers the chain never calls, and with
# them the file layers they would need.
g++ -std=c++17 -O2 -msse2 -ffp-contract=off -fno-strict-aliasing -ffunction-sections -fdata-sections \
    -Wl,--gc-sections -DMG_WIN32_TYPES_64 -DMG_SOURCE_DIR="\"$PWD\"" -I. -Ibench/converter \
    -Icompat/win32/include -Icompat/imaging/include -Icompat/imaging/src \
    converter/import2d/Resample.cpp converter/import2d/CzBitmap.cpp converter/import2d/CPixelFormat.cpp \
    converter/import2d/Palettizer.cpp converter/import2d/ColourCorrect.cpp core/riff/CZRiffFile.cpp \
    core/output/ZOutput.cpp core/file/CZFile.cpp core/file/CZFilePlat.cpp core/heap/console/*.cpp \
    core/heap/ZHeapActivity.cpp compat/imaging/src/*.cpp compat/win32/src/debug_output.cpp compat/win32/src/find.cpp \
    compat/win32/src/paths.cpp bench/converter/MipNativeBench.cpp -o "$out/image_mip_native64"
[ "${BUILD_ONLY:-0}" = 1 ] && exit 0
"$out/image_mip_native64" "$@"
