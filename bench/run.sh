#!/usr/bin/env bash
# Measures velmora-convert against a floor program that does the same
# conversion on the bare libraries, and against djpeg | cjpeg, vips and
# ImageMagick where they are installed: with --fast (libjpeg's plain encoder,
# the floor's bytes exactly) and, for single pictures, with its default
# encoder (velmora-default), which spends more time for smaller files. Every program converts the same
# made-up photographs (6000x4000 and 1600x1200, as JPEG q92, PNG, 24-bit BMP
# and LZW TIFF) at quality 70, a 12 MP HEIC against heif-convert, and a batch
# of twelve 12-megapixel JPEGs with as many jobs as there are cores; the
# figures are medians over RUNS runs, taken in turns, one command at a time.
# The goals are checked at the end: the exit status is 1 when one failed.
#
#   bash bench/run.sh [RUNS]        RUNS: at least 5, default 5
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
if ! [[ $runs =~ ^[0-9]+$ ]] || ((runs < 5)); then
  echo "bench: RUNS must be a number of at least 5" >&2; exit 2
fi

bash tools/setup.sh
bash bench/install_peers.sh libvips-tools imagemagick libjpeg-turbo-progs libheif-examples

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_BENCH=ON \
  -DVELMORA_BUILD_APP=OFF -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target velmora-convert velmora-sample floor_convert measure \
  >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# ImageMagick 7 calls itself magick; Debian's 6 installs convert.
imagemagick=
for candidate in /usr/bin/magick /usr/bin/convert; do
  [[ -x $candidate ]] && { imagemagick=$candidate; break; }
done

cores=$(nproc)
batch=$scratch/batch

# Sets `command` to the command line with which program $1 converts $2 to $3;
# for the batch ($2 = batch), every picture in its list, $cores at a time,
# into the folder $3.
command_for() {
  if [[ $2 == batch ]]; then
    local list=$batch/pairs-$1.txt
    case $1 in
      floor) command=(sh -c 'exec xargs -P "$1" -n 2 "$2" <"$3"' sh "$cores" "$build/bench/floor_convert" "$list") ;;
      velmora-convert) command=("$build/cli/velmora-convert" --fast -q 70 -s 10 -f -j "$cores" -o "$3" "${batch_pictures[@]}") ;;
      vips) command=(sh -c 'exec xargs -P "$1" -n 2 sh -c '\''exec vips copy "$0" "$1[Q=70,optimize_coding]"'\'' <"$2"' sh "$cores" "$list") ;;
    esac
    return
  fi
  case $1 in
    floor) command=("$build/bench/floor_convert" "$2" "$3") ;;
    velmora-convert) command=("$build/cli/velmora-convert" --fast -q 70 -s 10 -f -o "$3" "$2") ;;
    velmora-default) command=("$build/cli/velmora-convert" -q 70 -s 10 -f -o "$3" "$2") ;;
    djpeg+cjpeg) command=(sh -c 'djpeg "$1" | cjpeg -quality 70 -optimize -smooth 10 >"$2"' sh "$2" "$3") ;;
    vips) command=(vips copy "$2" "$3[Q=70,optimize_coding]") ;;
    imagemagick) command=("$imagemagick" "$2" -quality 70 "$3") ;;
    heif-convert) command=(heif-convert -q 70 "$2" "$3") ;;
  esac
}

programs_for() { # picture file -> the programs that take it, the reference first
  if [[ $1 == *.heic ]]; then
    echo heif-convert velmora-convert; return
  fi
  local list=(floor velmora-convert)
  [[ $1 == batch ]] && { command -v vips >/dev/null && list+=(vips); echo "${list[@]}"; return; }
  list+=(velmora-default)
  [[ $1 == *.jpg ]] && command -v djpeg >/dev/null && command -v cjpeg >/dev/null && list+=(djpeg+cjpeg)
  command -v vips >/dev/null && list+=(vips)
  [[ -n $imagemagick ]] && list+=(imagemagick)
  echo "${list[@]}"
}

declare -A size_wall size_peak turn_of
median() { # numbers on stdin -> their median
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The goals, each checked once everything is measured:
# "label|figure|limit|yardstick" (the yardstick is floor or vips).
goals=()
different=()
declare -A ratio_of   # "label program figure" -> ratio to the floor
declare -A floor_of   # "label figure" -> the floor's own figure

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
load() { cut -d' ' -f1 /proc/loadavg; }
echo "bench: $cores cores ($cpu), $runs runs each, medians; temporary folder ${TMPDIR:-/tmp}"
echo "bench: load average $(load) at the start (other busy programs make wall times noisy)"
printf '\n%-17s %-16s %8s %6s %8s %6s %9s %6s %9s\n' picture program "wall s" "xref" "CPU s" "xref" "peak MiB" "xref" "out KiB"

# Runs every program that takes $1 (a picture, or batch) on it and prints
# their rows under label $2; the ratios are to the first program of the list
# (the floor, or heif-convert for HEIC).
measure_picture() {
  local picture=$1 label=$2 programs program round output record reference=
  local wall cpu_time peak out ref_wall ref_cpu ref_peak
  read -r -a programs <<<"$(programs_for "$picture")"
  # One unmeasured round first, so that every program starts from a warm cache.
  for round in $(seq 0 "$runs"); do
    for program in "${programs[@]}"; do
      if [[ $picture == batch ]]; then
        output=$batch/out-$program
        rm -rf "$output"; mkdir -p "$output"
      else
        output=$scratch/out-$program.jpg
        rm -f "$output"
      fi
      command_for "$program" "$picture" "$output"
      record=$scratch/$program.txt
      ((round == 0)) && record=/dev/null
      "$build/bench/measure" "$record" "${command[@]}" >/dev/null 2>>"$scratch/errors.txt"
    done
  done
  for program in "${programs[@]}"; do
    record=$scratch/$program.txt
    if awk '$4 != 0 { bad = 1 } END { exit !bad }' "$record"; then
      printf '%-17s %-16s %s\n' "$label" "$program" "failed (exit $(awk '$4 != 0 { print $4; exit }' "$record"))"
    else
      wall=$(awk '{ print $1 }' "$record" | median)
      cpu_time=$(awk '{ print $2 }' "$record" | median)
      peak=$(awk '{ print $3 / 1024 }' "$record" | median)
      [[ -z $reference ]] && { reference=$program; ref_wall=$wall; ref_cpu=$cpu_time; ref_peak=$peak; }
      if [[ $reference == floor ]]; then
        if [[ $program == floor ]]; then
          floor_of["$label wall"]=$wall; floor_of["$label CPU"]=$cpu_time; floor_of["$label peak"]=$peak
        fi
        ratio_of["$label $program wall"]=$(awk -v a="$wall" -v b="$ref_wall" 'BEGIN { print a / b }')
        ratio_of["$label $program CPU"]=$(awk -v a="$cpu_time" -v b="$ref_cpu" 'BEGIN { print a / b }')
        ratio_of["$label $program peak"]=$(awk -v a="$peak" -v b="$ref_peak" 'BEGIN { print a / b }')
      fi
      if [[ $picture == batch ]]; then
        out=$(($(cat "$batch/out-$program"/*.jpg | wc -c) / 1024))
      else
        out=$(($(stat -c %s "$scratch/out-$program.jpg") / 1024))
      fi
      awk -v l="$label" -v p="$program" -v w="$wall" -v c="$cpu_time" -v m="$peak" -v o="$out" \
          -v fw="$ref_wall" -v fc="$ref_cpu" -v fm="$ref_peak" \
        'BEGIN { printf "%-17s %-16s %8.3f %6.2f %8.3f %6.2f %9.1f %6.2f %9d\n", l, p, w, w / fw, c, c / fc, m, m / fm, o }'
    fi
    rm -f "$record"
  done
  if [[ $reference == floor ]]; then
    local same=yes name
    if [[ $picture == batch ]]; then
      for name in "$batch/out-floor"/*.jpg; do
        cmp -s "$name" "$batch/out-velmora-convert/${name##*/}" || same=no
      done
    else
      cmp -s "$scratch/out-floor.jpg" "$scratch/out-velmora-convert.jpg" || same=no
    fi
    if [[ $same == yes ]]; then
      echo "                  (velmora-convert wrote the same bytes as the floor)"
    else
      echo "                  (velmora-convert's bytes DIFFER from the floor's)"
      different+=("$label")
    fi
  fi
  rm -f "$scratch"/out-*.jpg
}

for size in 6000x4000 1600x1200; do
  for format in jpg png bmp tif; do
    picture=$scratch/sample-$size.$format
    "$build/tools/velmora-sample" "${size%x*}" "${size#*x}" "$picture"
    label="$size ${format^^}"
    measure_picture "$picture" "$label"
    if [[ $size == 6000x4000 ]]; then
      goals+=("$label|wall|0.70|floor" "$label|CPU|1.00|floor" "$label|peak|0.62|floor")
      goals+=("$label|wall|0.90|floor|velmora-default" "$label|CPU|1.50|floor|velmora-default")
    elif [[ $format == jpg ]]; then
      goals+=("$label|wall|1.00|floor" "$label|CPU|1.00|floor")
    fi
    rm -f "$picture"
  done
done
# A phone's 12 MP photograph: heif-enc (x265) makes it from the sample PNG.
if command -v heif-enc >/dev/null && command -v heif-convert >/dev/null; then
  "$build/tools/velmora-sample" 4000 3000 "$scratch/sample-4000x3000.png"
  heif-enc -q 80 -p preset=fast -o "$scratch/sample-4000x3000.heic" "$scratch/sample-4000x3000.png" >/dev/null
  measure_picture "$scratch/sample-4000x3000.heic" "4000x3000 HEIC"
  rm -f "$scratch"/sample-4000x3000.*
else
  echo "4000x3000 HEIC    skipped: heif-enc and heif-convert (libheif-examples) are not installed"
fi

# Twelve different photographs of about 12 megapixels (the sample picture
# depends on its size), converted with one job per core; the floor and vips
# run one process per core over the same list.
mkdir -p "$batch"
batch_pictures=()
widths=(3960 3968 3976 3984 3992 4000 4008 4016 4024 4032 4040 4048)
for width in "${widths[@]}"; do
  echo "$width $((width * 3 / 4)) $batch/photo-$width.jpg"
done | xargs -P "$cores" -n 3 "$build/tools/velmora-sample"
for width in "${widths[@]}"; do batch_pictures+=("$batch/photo-$width.jpg"); done
for program in floor vips; do
  for width in "${widths[@]}"; do
    echo "$batch/photo-$width.jpg $batch/out-$program/photo-$width.jpg"
  done >"$batch/pairs-$program.txt"
done
label="batch 12x12MP -j$cores"
measure_picture batch "$label"
goals+=("$label|wall|0.85|floor")
command -v vips >/dev/null && goals+=("$label|wall|0.75|vips")
echo "                  (floor and vips: $cores processes at a time; velmora-convert: -j $cores)"
rm -rf "$batch"

# Size controls on the 24 MP pictures: a resize to 1500 px wide and a 300 KiB
# target, each as a ratio to a plain conversion of the same picture, in turns
# with it.
echo
printf '%-17s %12s %10s %12s %12s %10s\n' picture "plain wall s" "plain MiB" "1500px xwall" "300K xwall" "300K MiB"
for format in jpg png bmp tif; do
  picture=$scratch/sample-6000x4000.$format
  "$build/tools/velmora-sample" 6000 4000 "$picture"
  variants=(plain resize target)
  for round in $(seq 0 "$runs"); do
    for variant in "${variants[@]}"; do
      case $variant in
        plain) extra=() ;;
        resize) extra=(--width 1500) ;;
        target) extra=(--target-size 300K) ;;
      esac
      record=$scratch/$variant.txt
      ((round == 0)) && record=/dev/null
      "$build/bench/measure" "$record" "$build/cli/velmora-convert" -q 70 -s 10 -f "${extra[@]}" \
        -o "$scratch/out-$variant.jpg" "$picture" >/dev/null 2>>"$scratch/errors.txt"
    done
  done
  for variant in "${variants[@]}"; do
    size_wall[$variant]=$(awk '{ print $1 }' "$scratch/$variant.txt" | median)
    size_peak[$variant]=$(awk '{ print $3 / 1024 }' "$scratch/$variant.txt" | median)
    rm -f "$scratch/$variant.txt"
  done
  awk -v l="6000x4000 ${format^^}" -v p="${size_wall[plain]}" -v pm="${size_peak[plain]}" -v r="${size_wall[resize]}" \
      -v t="${size_wall[target]}" -v tm="${size_peak[target]}" \
    'BEGIN { printf "%-17s %12.3f %10.1f %12.2f %12.2f %10.1f\n", l, p, pm, r / p, t / p, tm }'
  rm -f "$picture" "$scratch"/out-*.jpg
done

# A phone photograph stored sideways: the 24 MP JPEG with an Exif
# orientation of 6 (turn a quarter clockwise) against the same file upright,
# in turns. The tag is an APP1 segment put in right after the start marker.
echo
printf '%-17s %12s %12s %12s %12s\n' picture "upright wall" "upright CPU" "turned xwall" "turned xCPU"
upright=$scratch/sample-6000x4000.jpg
turned=$scratch/turned-6000x4000.jpg
"$build/tools/velmora-sample" 6000 4000 "$upright"
{
  printf '\xff\xd8\xff\xe1\x00\x22Exif\x00\x00MM\x00\x2a\x00\x00\x00\x08'
  printf '\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00\x00\x00\x00\x00'
  tail -c +3 "$upright"
} >"$turned"
for round in $(seq 0 "$runs"); do
  for variant in upright turned; do
    record=$scratch/$variant.txt
    ((round == 0)) && record=/dev/null
    picture=$upright; [[ $variant == turned ]] && picture=$turned
    "$build/bench/measure" "$record" "$build/cli/velmora-convert" -q 70 -s 10 -f \
      -o "$scratch/out-$variant.jpg" "$picture" >/dev/null 2>>"$scratch/errors.txt"
  done
done
label="6000x4000 JPG turned"
for variant in upright turned; do
  turn_of[$variant wall]=$(awk '{ print $1 }' "$scratch/$variant.txt" | median)
  turn_of[$variant CPU]=$(awk '{ print $2 }' "$scratch/$variant.txt" | median)
  rm -f "$scratch/$variant.txt"
done
for figure in wall CPU; do
  floor_of["$label $figure"]=${turn_of[upright $figure]}
  ratio_of["$label velmora-convert $figure"]=$(awk -v a="${turn_of[turned $figure]}" \
    -v b="${turn_of[upright $figure]}" 'BEGIN { print a / b }')
  goals+=("$label|$figure|1.10|upright")
done
printf '%-17s %12.3f %12.3f %12.2f %12.2f\n' "6000x4000 JPG" "${turn_of[upright wall]}" \
  "${turn_of[upright CPU]}" "${ratio_of["$label velmora-convert wall"]}" "${ratio_of["$label velmora-convert CPU"]}"
rm -f "$upright" "$turned" "$scratch"/out-*.jpg

echo; echo "bench: load average $(load) at the end"
echo; echo "goals (velmora-convert's median, --fast or default, as a ratio to the yardstick's, whose own median is in brackets):"
failed=0
for goal in "${goals[@]}"; do
  IFS='|' read -r label figure limit yardstick program <<<"$goal"
  program=${program:-velmora-convert}
  ratio=${ratio_of["$label $program $figure"]-}
  absolute=${floor_of["$label $figure"]-}
  if [[ $yardstick == vips && -n $ratio ]]; then
    # Both are ratios to the same floor figure.
    ratio=$(awk -v a="$ratio" -v b="${ratio_of["$label vips $figure"]}" 'BEGIN { print a / b }')
    absolute=$(awk -v r="${ratio_of["$label vips $figure"]}" -v f="$absolute" 'BEGIN { print r * f }')
  fi
  unit=s; [[ $figure == peak ]] && unit=MiB
  [[ -z $ratio ]] && { printf '  %-20s %-5s not measured  FAIL\n' "$label" "$figure"; failed=1; continue; }
  verdict=$(awk -v r="$ratio" -v l="$limit" 'BEGIN { print (r <= l ? "PASS" : "FAIL") }')
  [[ $verdict == FAIL ]] && failed=1
  printf '  %-20s %-15s %-5s %5.2f x %-5s %-14s <= %4.2f  %s\n' "$label" "$program" "$figure" "$ratio" \
    "$yardstick" "($(printf '%.3f' "$absolute") $unit)" "$limit" "$verdict"
done
for label in "${different[@]}"; do
  printf '  %-20s bytes differ from the floor'\''s  FAIL\n' "$label"; failed=1
done
if [[ -s $scratch/errors.txt ]]; then
  echo; echo "messages from the programs:"; sort -u "$scratch/errors.txt" | head -20
fi
exit "$failed"
