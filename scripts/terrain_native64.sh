#!/usr/bin/env bash
# The height queries of render_terrain_bench built 64-bit natively: on machines that run 32-bit
# programs under user-mode emulation, the 32-bit benchmark times the emulator as much as the
# query. The map's header and the benchmark's height code are the same; the query's code is
# inline, so no engine source is compiled beside the driver. The flags are the product's
# (cmake/Build32.cmake) but for -m32.
#   scripts/terrain_native64.sh            build and run
#   PERF=1 scripts/terrain_native64.sh     run under perf record (perf annotate shows the query)
#   BUILD_ONLY=1 scripts/terrain_native64.sh     build, do not run
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/terrain-native
mkdir -p "$out"
g++ -std=c++17 -O2 -g -msse2 -ffp-contract=off -fno-lifetime-dse -fno-strict-aliasing -fPIE -DMG_WIN32_TYPES_64 -I. -Ibench -Icompat/win32/include \
    bench/engine/render/TerrainNativeBench.cpp -o "$out/terrain_heights_native64"
[ "${BUILD_ONLY:-0}" = 1 ] && exit 0
if [ "${PERF:-0}" = 1 ]; then
    perf record -o "$out/perf.data" "$out/terrain_heights_native64"
else
    "$out/terrain_heights_native64"
fi
