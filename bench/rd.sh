#!/usr/bin/env bash
# Rate and distortion: the bytes each encoder needs for the same look, on
# real photographs. The photographs come from Debian's mate-backgrounds
# package (its nature pictures), fetched with apt-get download into a
# temporary folder and shrunk to 1024 pixels across so that their own JPEG
# artefacts fade. Each is encoded at a range of qualities by velmora-convert
# (default, and --fast: the plain libjpeg encoder), sharp with mozjpeg: true
# (progressive, as its users get it, and with progressive off), libjpeg-
# turbo's cjpeg -optimize, and guetzli at its high qualities; every output
# is scored with butteraugli and with SSIM on luma. bench/rd_report.py
# interpolates the bytes at equal butteraugli (1.5, 2, 3) and at the SSIM
# plain libjpeg reaches at quality 50, 70 and 85, prints geometric means,
# and draws bench/rd.png. Then one 24-megapixel picture is encoded once by
# each, for speed.
#
#   bash bench/rd.sh            about 25 minutes on two cores
#   bash bench/rd.sh quick      two photographs, no guetzli, no speed: for tuning
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

bash tools/setup.sh >/dev/null
bash bench/install_peers.sh butteraugli guetzli libjpeg-turbo-progs libvips-tools \
  python3-skimage python3-matplotlib
command -v npm >/dev/null || bash bench/install_peers.sh nodejs npm

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_BENCH=ON \
  -DVELMORA_BUILD_APP=OFF -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target velmora-convert velmora-sample measure >/dev/null
convert_tool=$repo/$build/cli/velmora-convert

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmora-rd-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# sharp lives in the scratch folder, never in the project.
(cd "$scratch" && npm init -y >/dev/null && npm install --no-audit --no-fund sharp >/dev/null 2>&1)
export NODE_PATH=$scratch/node_modules
# mozjpeg: true is trellis, overshoot deringing, table 3 and optimised
# progressive scans; the baseline variant keeps all but the scans.
sharp_program='const [input, output, quality, progressive] = process.argv.slice(1);
const options = progressive === "true" ? {mozjpeg: true}
  : {trellisQuantisation: true, overshootDeringing: true, quantisationTable: 3};
require("sharp")(input).jpeg({quality: +quality, ...options})
  .toFile(output).catch(e => { console.error(e); process.exit(1); });'

quick=${1:-}
photos=(Blinds Dune RainDrops Storm TwoWings Wood)
[[ $quick == quick ]] && photos=(Dune Storm)
(cd "$scratch" && apt-get download mate-backgrounds >/dev/null 2>&1 && dpkg-deb -x mate-backgrounds_*.deb deb)
mkdir -p "$scratch/photos" "$scratch/out"
for photo in "${photos[@]}"; do
  vips thumbnail "$scratch/deb/usr/share/backgrounds/mate/nature/$photo.jpg" \
    "$scratch/photos/$photo.png" 1024
  vips copy "$scratch/photos/$photo.png" "$scratch/photos/$photo.ppm"
done

# Sets `command` to the command line with which ENCODER writes IN.png
# (beside which lies IN.ppm) as OUT.jpg at QUALITY.
command_for() { # ENCODER QUALITY IN.png OUT.jpg
  local in=$3 out=$4
  case $1 in
    velmora) command=("$convert_tool" -q "$2" -f -o "$out" "$in") ;;
    velmora-fast) command=("$convert_tool" --fast -q "$2" -f -o "$out" "$in") ;;
    mozjpeg) command=(node -e "$sharp_program" "$in" "$out" "$2" true) ;;
    mozjpeg-baseline) command=(node -e "$sharp_program" "$in" "$out" "$2" false) ;;
    cjpeg) command=(cjpeg -quality "$2" -optimize -outfile "$out" "${in%.png}.ppm") ;;
    guetzli) command=(guetzli --quality "$2" "$in" "$out") ;;
  esac
}
encode() { command_for "$@"; "${command[@]}" >/dev/null; }
qualities=(20 30 40 50 60 70 75 80 85 90 95)
encoders=(velmora velmora-fast mozjpeg mozjpeg-baseline cjpeg)
guetzli_qualities=(84 88 92 96)

results=$scratch/results.tsv
printf 'photo\tencoder\tquality\tbytes\tpixels\tbutteraugli\tfile\treference\n' >"$results"
score() { # PHOTO ENCODER QUALITY OUT
  local png=$scratch/photos/$1.png
  local distance
  distance=$(butteraugli "$png" "$4" | tail -1)
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$(stat -c %s "$4")" \
    "$(vipsheader -f width "$png")x$(vipsheader -f height "$png")" "$distance" "$4" "$png" >>"$results"
}
for photo in "${photos[@]}"; do
  for encoder in "${encoders[@]}"; do
    for quality in "${qualities[@]}"; do
      out=$scratch/out/$photo-$encoder-$quality.jpg
      encode "$encoder" "$quality" "$scratch/photos/$photo.png" "$out"
      score "$photo" "$encoder" "$quality" "$out"
    done
  done
  [[ $quick == quick ]] && continue
  for quality in "${guetzli_qualities[@]}"; do
    out=$scratch/out/$photo-guetzli-$quality.jpg
    encode guetzli "$quality" "$scratch/photos/$photo.png" "$out"
    score "$photo" guetzli "$quality" "$out"
  done
  echo "rd: $photo scored" >&2
done

if [[ $quick == quick ]]; then
  /usr/bin/python3 bench/rd_report.py "$results" - "$scratch/rd.png" - -
  exit 0
fi

# Speed at 24 MP: one run each of the same 6000 x 4000 PNG (guetzli, at
# about a minute a megapixel, is timed on the first photograph instead).
speed=$scratch/speed.tsv
printf 'encoder\tmegapixels\twall\tcpu\n' >"$speed"
"$build/tools/velmora-sample" 6000 4000 "$scratch/large.png"
vips copy "$scratch/large.png" "$scratch/large.ppm"
for encoder in "${encoders[@]}"; do
  record=$scratch/measure-$encoder.txt
  command_for "$encoder" 70 "$scratch/large.png" "$scratch/large-$encoder.jpg"
  "$build/bench/measure" "$record" "${command[@]}"
  read -r wall cpu _ <"$record"
  printf '%s\t24\t%s\t%s\n' "$encoder" "$wall" "$cpu" >>"$speed"
done
record=$scratch/measure-guetzli.txt
"$build/bench/measure" "$record" guetzli --quality 90 "$scratch/photos/${photos[0]}.png" "$scratch/speed-guetzli.jpg"
read -r wall cpu _ <"$record"
printf 'guetzli\t%s\t%s\t%s\n' "$(vipsheader -f width "$scratch/photos/${photos[0]}.png" |
  awk -v h="$(vipsheader -f height "$scratch/photos/${photos[0]}.png")" '{ print $1 * h / 1e6 }')" \
  "$wall" "$cpu" >>"$speed"

machine="$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
/usr/bin/python3 bench/rd_report.py "$results" "$speed" bench/rd.png "$(date -u +%Y-%m-%d)" "$machine"
