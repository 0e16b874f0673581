#!/usr/bin/env bash
# Rate and distortion: the bytes each encoder needs for the same look, on two
# sets of real pictures. Photographs: Debian's mate-backgrounds (its nature
# pictures), shrunk to 1024 pixels across so that their own JPEG artefacts
# fade. Graphics: screenshots, an interface figure, a chart and a gradient
# with a logo from Debian's documentation and artwork packages
# (gnome-user-docs, gimp-help-en, desktop-base). Both are fetched with
# apt-get download into a temporary folder, never into the project. Each
# picture is encoded at a range of qualities by velmora-convert (default,
# --fast: the plain libjpeg encoder, and --progressive), sharp with mozjpeg: true
# (progressive, as its users get it, and with progressive off), libjpeg-
# turbo's cjpeg -optimize, jpegli's cjpegli where
# ../shared/peers/jpegli/build.sh has built it (baseline, with the
# subsampling Velmora chose for the same picture and quality), and guetzli
# at its high qualities; every output is scored with butteraugli and with
# SSIM on luma. bench/rd_report.py interpolates the bytes at equal
# butteraugli (1, 1.5, 2, 3) and at the SSIM plain libjpeg reaches at
# quality 50, 70 and 85, prints geometric means for each set, and draws
# bench/rd.png. Then one 24-megapixel picture is encoded once by each, for
# speed.
#
#   bash bench/rd.sh            about 45 minutes on two cores
#   bash bench/rd.sh quick      two photographs and two graphics, no guetzli, no speed: for tuning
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
# KEEP=1 leaves the outputs and scores, to run rd_report.py on them again.
if [[ ${KEEP:-} == 1 ]]; then
  echo "rd: outputs and scores kept in $scratch" >&2
else
  trap 'rm -rf "$scratch"' EXIT
fi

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

# jpegli is a yardstick where its build script has left it; never built here.
cjpegli=${CJPEGLI:-${TMPDIR:-/tmp}/jpegli/bin/cjpegli}
[[ -x $cjpegli ]] || cjpegli=

quick=${1:-}
photos=(Blinds Dune RainDrops Storm TwoWings Wood)
# name=package:path inside it (every picture flattened over white, stripped
# of metadata, so that no encoder carries a profile the others do not).
graphics=(
  ScreenshotTool=gnome-user-docs:usr/share/help/C/gnome-help/figures/screenshot-tool.png
  ShellAppts=gnome-user-docs:usr/share/help/C/gnome-help/figures/shell-appts.png
  SaveAs=gimp-help-en:usr/share/gimp/2.0/help/en/images/menus/file/save-as.png
  Histogram=gimp-help-en:usr/share/gimp/2.0/help/en/images/dialogs/histogram-rgb.png
  Emerald=desktop-base:usr/share/desktop-base/emerald-theme/grub/grub-16x9.png
)
if [[ $quick == quick ]]; then
  photos=(Dune Storm)
  graphics=("${graphics[1]}" "${graphics[4]}")
fi
mkdir -p "$scratch/photos" "$scratch/out" "$scratch/deb"
(cd "$scratch" && apt-get download mate-backgrounds gnome-user-docs gimp-help-en desktop-base >/dev/null 2>&1 &&
  for deb in ./*.deb; do dpkg-deb -x "$deb" deb; done)
declare -A set_of
for photo in "${photos[@]}"; do
  vips thumbnail "$scratch/deb/usr/share/backgrounds/mate/nature/$photo.jpg" \
    "$scratch/photos/$photo.png[strip]" 1024
  set_of[$photo]=photographs
done
for graphic in "${graphics[@]}"; do
  name=${graphic%%=*} path=${graphic#*:}
  # Only the gradient is larger than a screen's worth; shrinking a
  # screenshot would blur the very edges it is here for.
  big=$scratch/photos/$name-big.png
  vips thumbnail "$scratch/deb/$path" "$big" 1024 --size down
  if [[ $(vipsheader -f bands "$big") == 4 ]]; then
    vips flatten "$big" "$scratch/photos/$name.png[strip]" --background 255
  else
    vips copy "$big" "$scratch/photos/$name.png[strip]"
  fi
  set_of[$name]=graphics
done
pictures=("${photos[@]}")
for graphic in "${graphics[@]}"; do pictures+=("${graphic%%=*}"); done
for picture in "${pictures[@]}"; do
  vips copy "$scratch/photos/$picture.png" "$scratch/photos/$picture.ppm"
done

# Sets `command` to the command line with which ENCODER writes IN.png
# (beside which lies IN.ppm) as OUT.jpg at QUALITY.
command_for() { # ENCODER QUALITY IN.png OUT.jpg
  local in=$3 out=$4
  case $1 in
    velmora) command=("$convert_tool" -q "$2" -f -o "$out" "$in") ;;
    velmora-fast) command=("$convert_tool" --fast -q "$2" -f -o "$out" "$in") ;;
    velmora-progressive) command=("$convert_tool" --progressive -q "$2" -f -o "$out" "$in") ;;
    mozjpeg) command=(node -e "$sharp_program" "$in" "$out" "$2" true) ;;
    mozjpeg-baseline) command=(node -e "$sharp_program" "$in" "$out" "$2" false) ;;
    cjpeg) command=(cjpeg -quality "$2" -optimize -outfile "$out" "${in%.png}.ppm") ;;
    guetzli) command=(guetzli --quality "$2" "$in" "$out") ;;
    jpegli) command=("$cjpegli" "$in" "$out" -q "$2" -p 0 "--chroma_subsampling=$(velmora_sampling "$2" "$in")") ;;
  esac
}
# The subsampling Velmora's output at QUALITY of IN.png has, as cjpegli
# names it.
velmora_sampling() { # QUALITY IN.png
  local made=$scratch/out/$(basename "$2" .png)-velmora-$1.jpg
  vipsheader -f jpeg-chroma-subsample "$made" | awk '{ gsub(":", "", $1); print $1 }'
}
encode() { command_for "$@"; "${command[@]}" >/dev/null 2>&1; }
qualities=(20 30 40 50 60 70 75 80 85 90 95 97)
encoders=(velmora velmora-fast velmora-progressive mozjpeg mozjpeg-baseline cjpeg)
[[ -n $cjpegli ]] && encoders+=(jpegli)
guetzli_qualities=(84 88 92 96)

results=$scratch/results.tsv
printf 'set\tphoto\tencoder\tquality\tbytes\tpixels\tbutteraugli\tfile\treference\n' >"$results"
score() { # PHOTO ENCODER QUALITY OUT
  local png=$scratch/photos/$1.png
  local distance
  distance=$(butteraugli "$png" "$4" | tail -1)
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "${set_of[$1]}" "$1" "$2" "$3" "$(stat -c %s "$4")" \
    "$(vipsheader -f width "$png")x$(vipsheader -f height "$png")" "$distance" "$4" "$png" >>"$results"
}
for photo in "${pictures[@]}"; do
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
  command_for "$encoder" 70 "$scratch/large.png" "$scratch/out/large-$encoder-70.jpg"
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
