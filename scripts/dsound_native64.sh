#!/usr/bin/env bash
# The sound mixer benchmark built 64-bit natively: on machines that run 32-bit programs under
# user-mode emulation, the 32-bit dsound_mix_bench times the emulator as much as the mixer.
#   scripts/dsound_native64.sh [SECONDS]
#   BUILD_ONLY=1 scripts/dsound_native64.sh     build, do not run
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/dsound-native
mkdir -p "$out"
g++ -std=c++17 -O2 -msse2 -DMG_WIN32_TYPES_64 -Icompat/dsound/include -Icompat/dsound/src \
    -Icompat/win32/include -Ibench compat/dsound/src/*.cpp compat/win32/src/perf_counter.cpp \
    compat/win32/src/paths.cpp compat/win32/src/folder_index.cpp bench/dsound/MixBench.cpp \
    /usr/lib/x86_64-linux-gnu/libsamplerate.so.0 -o "$out/dsound_mix_bench"
[ "${BUILD_ONLY:-0}" = 1 ] && exit 0
"$out/dsound_mix_bench" "$@"
