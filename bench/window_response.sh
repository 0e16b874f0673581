#!/usr/bin/env bash
# Measures how long the window takes to show a setting change on a 12 MP
# photo (4000x3000 JPEG q92), against velmora-convert doing the same
# conversion (quality 70, smoothing 10, optimised). Medians over RUNS runs;
# the window runs on the offscreen platform.
#
#   bash bench/window_response.sh [RUNS]        RUNS: at least 5, default 9
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
if ! [[ $runs =~ ^[0-9]+$ ]] || ((runs < 5)); then
  echo "window_response: RUNS must be a number of at least 5" >&2; exit 2
fi

build=build-bench-window
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_BENCH=ON \
  -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target velmora-convert velmora-sample measure \
  window_response >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmora-window-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
picture=$scratch/photo-4000x3000.jpg
"$build/tools/velmora-sample" 4000 3000 "$picture"

median() { # numbers on stdin -> their median
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# One unmeasured run first, so that both start from a warm cache.
for round in $(seq 0 "$runs"); do
  record=$scratch/convert.txt
  ((round == 0)) && record=/dev/null
  "$build/bench/measure" "$record" "$build/cli/velmora-convert" -q 70 -s 10 -f \
    -o "$scratch/out.jpg" "$picture" >/dev/null
done
convert=$(awk '{ print $1 }' "$scratch/convert.txt" | median)

mkdir "$scratch/tmp"
TMPDIR=$scratch/tmp QT_QPA_PLATFORM=offscreen "$build/bench/window_response" "$picture" \
  "$runs" >"$scratch/window.txt"
window=$(median <"$scratch/window.txt")

echo "window_response: $(nproc) cores, load average $(cut -d' ' -f1 /proc/loadavg), medians of $runs"
awk -v c="$convert" -v w="$window" 'BEGIN {
  printf "velmora-convert, 12 MP JPEG at q70   %.3f s\n", c
  printf "window, quality change to caption    %.3f s   %.2f x velmora-convert\n", w, w / c
}'
