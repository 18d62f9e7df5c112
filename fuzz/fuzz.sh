#!/usr/bin/env bash
# Builds a libFuzzer target for each picture reader (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), makes a seed corpus with the test fixtures, then runs every
# target for the given number of seconds (default 60), all at once.
#   fuzz/fuzz.sh [seconds]
# Work, corpora and anything found go to $ZIRN_FUZZ_DIR (default /tmp/zirn-fuzz). The
# corpora are kept, so later runs go on from where earlier ones stopped. Exits non-zero
# when a target found a fault; its input is in <dir>/artifacts/<format>/.
# This folder is not part of the CMake build.
set -euo pipefail

seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${ZIRN_FUZZ_DIR:-/tmp/zirn-fuzz}
src=$root/common/src
mkdir -p "$out/obj"

cxx=${CXX_FUZZ:-clang++}
qt_cflags=$(pkg-config --cflags Qt6Gui)
qt_libs=$(pkg-config --libs Qt6Gui)
common_flags=(-std=c++20 -g -O1 -fPIC -fno-omit-frame-pointer -DFUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION -I"$src" $qt_cflags)
sanitize=(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
libs=($qt_libs -ljpeg -lpng -lgif)

readers=(picture_codecs bmp_file png_file jpeg_file gif_file reduced_decoding memory_budget toolkit_reasons)
writers=(picture_files paths gif_writer colour_quantiser ordinary_file picture_size)

objects=()
for name in "${readers[@]}" "${writers[@]}"; do
    obj=$out/obj/$name.o
    if [[ ! -e $obj || $src/$name.cpp -nt $obj || $src/picture_codecs.h -nt $obj ]]; then
        "$cxx" "${common_flags[@]}" "${sanitize[@]}" -fsanitize=fuzzer-no-link -c "$src/$name.cpp" -o "$obj"
    fi
done
reader_objects=()
for name in "${readers[@]}"; do reader_objects+=("$out/obj/$name.o"); done
writer_objects=()
for name in "${writers[@]}"; do writer_objects+=("$out/obj/$name.o"); done

echo "== seeds"
"$cxx" "${common_flags[@]}" "${sanitize[@]}" -fsanitize=fuzzer-no-link "$here/make_seeds.cpp" \
    "${reader_objects[@]}" "${writer_objects[@]}" -o "$out/make_seeds" -fsanitize=fuzzer-no-link "${libs[@]}"
rm -rf "$out/seeds"
QT_QPA_PLATFORM=offscreen "$out/make_seeds" "$out/seeds"

declare -A reader_of=([png]=decode_png [jpg]=decode_jpeg [gif]=decode_gif [bmp]=decode_bmp)
pids=()
for format in png jpg gif bmp; do
    "$cxx" "${common_flags[@]}" "${sanitize[@]}" -fsanitize=fuzzer -DREADER="${reader_of[$format]}" \
        "$here/fuzz_reader.cpp" "${reader_objects[@]}" -o "$out/fuzz_$format" "${libs[@]}"
    mkdir -p "$out/corpus/$format" "$out/artifacts/$format"
    echo "== fuzz_$format for ${seconds}s (log: $out/fuzz_$format.log)"
    "$out/fuzz_$format" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -print_final_stats=1 \
        -artifact_prefix="$out/artifacts/$format/" "$out/corpus/$format" "$out/seeds/$format" \
        >"$out/fuzz_$format.log" 2>&1 &
    pids+=($!)
done

status=0
formats=(png jpg gif bmp)
for i in "${!pids[@]}"; do
    format=${formats[$i]}
    if wait "${pids[$i]}"; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/fuzz_$format.log" | grep -o '[0-9]*$' || true)
        echo "fuzz_$format: clean, ${runs:-?} inputs in ${seconds}s"
    else
        echo "fuzz_$format: FAULT, see $out/fuzz_$format.log and $out/artifacts/$format/"
        status=1
    fi
done
exit $status
