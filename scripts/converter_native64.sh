#!/usr/bin/env bash
# The converter and converter_bench built 64-bit natively (converter/native64/CMakeLists.txt), for
# measurement only: on machines that run 32-bit programs under user-mode emulation, the 32-bit
# converter times the emulator as much as the conversion. The 32-bit build in build/ stays the
# product; its grammar images, type file and class list are embedded here too, so it is built
# first.
#   scripts/converter_native64.sh check            both builds convert the demo and the benchmark's
#                                                  folders; every file and the console text must match
#   scripts/converter_native64.sh bench [ARGS]     converter_bench, 64-bit (ARGS as converter_bench's)
#   PERF=1 scripts/converter_native64.sh bench [ARGS]   under perf record (build/converter-native/perf.data)
#   BUILD_ONLY=1 scripts/converter_native64.sh     both builds, and the type image compared; nothing run
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-check}
jobs=${JOBS:-2}
out=build/converter-native
if [ ! -f build/CMakeCache.txt ]; then
    echo "converter_native64: configure the normal build in build/ first (see README.md)" >&2
    exit 1
fi
cmake --build build -j"$jobs" --target wexlorn >/dev/null
cmake -S converter/native64 -B "$out" -DMG_PRODUCT_BUILD="$PWD/build" -DMG_WERROR=ON >/dev/null
cmake --build "$out" -j"$jobs" --target wexlorn converter_bench >/dev/null
# The type image is made again by the 64-bit build from the same type file: the same types must
# come out, byte for byte.
cmp build/converter/rhutypes/RhuTypes.img "$out/RhuTypes.img"
[ "${BUILD_ONLY:-0}" = 1 ] && exit 0

# Converts the scripts in SOURCE with each build in turn, in one folder (file names in the
# console text and the output name the folder), and compares what each leaves there and prints.
compare() {
    local name=$1 source=$2 work="$out/check/$1"
    rm -rf "$work"
    mkdir -p "$work"
    for side in 32 64; do
        local program="$PWD/build/bin/wexlorn"
        [ "$side" = 64 ] && program="$PWD/$out/bin/wexlorn"
        cp -r "$source" "$work/run"
        local status=0
        (cd "$work/run" && "$program" >"../console$side.txt" 2>&1) || status=$?
        echo "exit status $status" >>"$work/console$side.txt"
        mv "$work/run" "$work/out$side"
    done
    if ! diff -r "$work/out32" "$work/out64" >/dev/null || ! cmp -s "$work/console32.txt" "$work/console64.txt"; then
        echo "converter_native64: $name: the 64-bit build's files or console text differ from the 32-bit build's ($work)" >&2
        diff -r "$work/out32" "$work/out64" >&2 || true
        diff "$work/console32.txt" "$work/console64.txt" >&2 || true
        return 1
    fi
    echo "$name: $(find "$work/out64" -type f | wc -l) files and $(wc -l <"$work/console64.txt") lines of console text the same"
}

case "$mode" in
check)
    demo="$out/check/demo-sources"
    rm -rf "$demo"
    mkdir -p "$demo"
    cp data/*.rhu "$demo/"
    /usr/bin/python3 scripts/demo_art.py "$demo" >/dev/null
    /usr/bin/python3 data/demo_menu.py "$demo" >/dev/null
    /usr/bin/python3 data/fields_art.py "$demo" >/dev/null
    compare demo "$demo"
    scripts="$out/check/bench-sources"
    rm -rf "$scripts"
    "$out/bin/converter_bench" write "$scripts"
    for folder in "$scripts"/*/; do
        compare "bench-$(basename "$folder")" "$folder"
    done
    # Real third-party files: each LightWave object as a mesh and each scene as a skeleton, one
    # folder apiece (a file the converter refuses ends its run), and the sounds together. Most
    # objects carry a surface named "Default", which the import refuses: it is renamed (the same
    # length), so that the geometry is converted. The scenes are of versions the import refuses;
    # both builds must refuse them alike.
    testdata=../shared/testdata
    if [ -d "$testdata" ]; then
        third="$out/check/testdata-sources"
        rm -rf "$third"
        for model in "$testdata"/lightwave/lwo2/*.lwo "$testdata"/lightwave/lws/*.lws; do
            name=$(basename "$model")
            mkdir -p "$third/$name"
            cp "$(dirname "$model")"/* "$third/$name/"
            case "$name" in
            *.lwo)
                /usr/bin/python3 -c 'import sys; p = sys.argv[1]; b = open(p, "rb").read(); open(p, "wb").write(b.replace(b"Default\0", b"Surface\0"))' "$third/$name/$name"
                printf 'NoCompression\nMesh model %s\n' "$name" >"$third/$name/model.rhu"
                ;;
            *.lws) printf 'NoCompression\nSkeleton Scene %s\n' "$name" >"$third/$name/scene.rhu" ;;
            esac
        done
        mkdir -p "$third/sounds"
        cp "$testdata"/wav/*.wav "$third/sounds/"
        printf 'NoCompression\nSound Centre Front_Center.wav\nSound Noise Noise.wav VOLUME=0.5\n' >"$third/sounds/sounds.rhu"
        summary=()
        for folder in "$third"/*/; do
            line=$(compare "testdata-$(basename "$folder")" "$folder")
            summary+=("$line")
        done
        converted=$(grep -l '^exit status 0$' "$out"/check/testdata-*/console64.txt | wc -l)
        echo "third-party files: ${#summary[@]} folders the same, $converted of them converted without error"
    fi
    ;;
bench)
    if [ -n "${PERF:-}" ]; then
        # cpu-clock samples where a virtual machine offers no hardware counters.
        perf record -e cpu-clock -F 4000 -g -o "$out/perf.data" "$out/bin/converter_bench" "${@:2}"
    else
        "$out/bin/converter_bench" "${@:2}"
    fi
    ;;
*)
    echo "usage: $0 check|bench [ARGS]" >&2
    exit 2
    ;;
esac
