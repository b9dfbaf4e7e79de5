#!/usr/bin/env bash
# The parser runtime and parser_bench built 64-bit natively: on machines that run 32-bit
# programs under user-mode emulation, the 32-bit parser_bench times the emulator as much as the
# parser, and emulation slows the two sides' different mixes of instructions unequally. The
# grammar images come from the normal build's qvgc (they hold no pointers), so that build must
# exist.
#   scripts/parser_native64.sh [REPETITIONS [statements|script]]          the benchmark
#   PERF=1 scripts/parser_native64.sh [REPETITIONS [statements|script]]   under perf record
#                                                  (into build/parser-native/perf.data)
#   BUILD_ONLY=1 scripts/parser_native64.sh        build, do not run
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/parser-native
mkdir -p "$out"
cmake --build build --target parser_bench_grammars >/dev/null
bison -d -o "$out/ScriptPeerParser.cpp" bench/parser/ScriptPeer.y
flex -o "$out/ScriptPeerScanner.cpp" bench/parser/ScriptPeer.l
# The library's own flags, less -m32: one optimised unit, no interposition between its calls.
flags=(-std=c++17 -O3 -g -fPIC -fno-lifetime-dse -fno-strict-aliasing -Wall -Wextra)
g++ "${flags[@]}" -flto=3 -fno-semantic-interposition -shared -Iparser/include parser/src/*.cpp \
    -o "$out/libqvrn101.so"
g++ "${flags[@]}" -w -Iparser/include -Ibench -Ibench/parser -I"$out" \
    -DMG_BENCH_GRAMMAR="\"$PWD/build/bench/parser/statements.gmr\"" \
    -DMG_BENCH_SCRIPT_GRAMMAR="\"$PWD/build/bench/parser/script.gmr\"" \
    bench/parser/ParseBench.cpp "$out/ScriptPeerParser.cpp" "$out/ScriptPeerScanner.cpp" \
    -L"$out" -lqvrn101 -Wl,-rpath,"$PWD/$out" -o "$out/parser_bench"
[ "${BUILD_ONLY:-0}" = 1 ] && exit 0
if [ -n "${PERF:-}" ]; then
    # cpu-clock samples where a virtual machine offers no hardware counters.
    perf record -e cpu-clock -F 4000 -g -o "$out/perf.data" "$out/parser_bench" "$@"
else
    "$out/parser_bench" "$@"
fi
