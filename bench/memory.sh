#!/usr/bin/env bash
# Peak memory of velmora-convert for each input format at 24 MP, for an
# 80 MP JPEG (whose chroma the default encoder halves as it comes) and PNG
# (whose chroma it keeps until it has chosen the subsampling), for tiny
# files whose canvas is huge (an animated WebP of 94 bytes and a GIF of 35
# bytes, both 16384 x 16384 around a 1 x 1 frame), and for a batch of
# 24 MP photographs with -j 64. Each row's peak resident memory (of the
# process, the pages of its memory-mapped pixel file included) is held
# against the output picture's raster (3 bytes a pixel) plus 64 MiB; a
# batch may hold that for each conversion it runs at once. Prints PASS or
# FAIL per row and exits with 1 when a row failed.
#
#   bash bench/memory.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
# The makers of the formats velmora-sample does not write.
bash bench/install_peers.sh libheif-examples webp imagemagick time

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_BENCH=ON \
  -DVELMORA_BUILD_APP=OFF -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target velmora-convert velmora-sample memory_bombs >/dev/null
convert_tool=$build/cli/velmora-convert

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmora-memory-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

mib=$((1024 * 1024))
working_set=$((64 * mib))
cores=$(nproc)
failed=0
echo "memory: $cores cores, $(awk '/^MemAvailable/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) available"
printf '\n%-26s %-13s %9s %9s %6s  %s\n' input output "peak MiB" "limit MiB" ratio result

# Converts with the given arguments (the inputs last) and prints the row of
# label $1: output $2 x $3 pixels, $4 conversions at once.
measure() {
  local label=$1 width=$2 height=$3 together=$4
  shift 4
  local limit=$(((width * height * 3 + working_set) * together))
  local out=$scratch/out
  rm -rf "$out"; mkdir -p "$out"
  local record=$scratch/time.txt status=0
  /usr/bin/time -f '%M' -o "$record" "$convert_tool" -f -o "$out/" "$@" \
    >/dev/null 2>"$scratch/errors.txt" || status=$?
  local peak=$(($(tail -n 1 "$record") * 1024))
  local verdict=PASS
  ((peak <= limit)) || verdict=FAIL
  ((status == 0)) || verdict="$verdict (exit $status: $(head -n 1 "$scratch/errors.txt"))"
  [[ $verdict == PASS ]] || failed=1
  awk -v label="$label" -v size="${width}x$height" -v peak="$peak" -v limit="$limit" \
    -v mib="$mib" -v verdict="$verdict" \
    'BEGIN { printf "%-26s %-13s %9.1f %9.1f %6.2f  %s\n", label, size, peak / mib, limit / mib, peak / limit, verdict }'

}

width=6000 height=4000
sample=$scratch/sample-${width}x$height
for extension in jpg png bmp tif; do
  "$build/tools/velmora-sample" "$width" "$height" "$sample.$extension"
done
made=(jpg png bmp tif)
if command -v heif-enc >/dev/null; then
  heif-enc -q 80 -p preset=fast -o "$sample.heic" "$sample.png" >/dev/null && made+=(heic)
  heif-enc -A -q 60 -p speed=9 -o "$sample.avif" "$sample.png" >/dev/null 2>&1 && made+=(avif)
fi
command -v cwebp >/dev/null && cwebp -quiet -q 80 "$sample.png" -o "$sample.webp" && made+=(webp)
command -v convert >/dev/null && convert "$sample.png" "$sample.gif" && made+=(gif)
for extension in "${made[@]}"; do
  measure "24 MP ${extension^^}" "$width" "$height" 1 "$sample.$extension"
done
for extension in heic avif webp gif; do
  [[ " ${made[*]} " == *" $extension "* ]] ||
    printf '%-26s skipped: no program here writes it\n' "24 MP ${extension^^}"
done
rm -f "$sample".*
large=$scratch/sample-10000x8000
for extension in jpg png; do
  "$build/tools/velmora-sample" 10000 8000 "$large.$extension"
  measure "80 MP ${extension^^}" 10000 8000 1 "$large.$extension"
  rm -f "$large.$extension"
done

"$build/bench/memory_bombs" "$scratch"
measure "WebP, $(stat -c %s "$scratch/canvas.webp") B, 1x1 frame" 16384 16384 1 "$scratch/canvas.webp"
measure "GIF, $(stat -c %s "$scratch/screen.gif") B, 1x1 frame" 16384 16384 1 "$scratch/screen.gif"

# Eight different photographs (the sample depends on its size); at most
# two a core run at once, and only while they fit in the memory budget.
batch=()
for i in $(seq 0 7); do
  "$build/tools/velmora-sample" $((width + 8 * i)) "$height" "$scratch/batch-$i.jpg"
  batch+=("$scratch/batch-$i.jpg")
done
together=$((2 * cores < 8 ? 2 * cores : 8))
measure "8 x 24 MP JPEG, -j 64" $((width + 56)) "$height" "$together" -j 64 "${batch[@]}"

exit "$failed"
