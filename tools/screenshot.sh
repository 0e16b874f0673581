#!/usr/bin/env bash
# Usage: tools/screenshot.sh [--scale N] [--screen WxH] [--palette] [IMAGE...] OUT.png
# Opens Velmora on IMAGE (several open the batch list) under a virtual X server of the given screen size
# (default 1280x800) and Qt scale factor (default 1), waits until the caption
# shows the result's size, saves a PNG of the window (and prints its caption,
# which no window manager draws there) and closes it again.
# Without IMAGE it takes a real photo: LadyBird.jpg from Debian's mate-backgrounds
# (fetched with apt-get download into a scratch folder, never kept), or the
# sample picture tools/velmora-sample makes when that package cannot be had.
# --palette writes 256 colours, small enough to keep in the repository.
# Uses the build in $VELMORA_BUILD_DIR (default: build), building it first
# when the program is missing.
set -euo pipefail
usage() {
  echo "usage: $0 [--scale N] [--screen WxH] [--palette] [IMAGE...] OUT.png" >&2
  exit 2
}
scale=1
screen=1280x800
palette=false
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
    --scale) [[ $# -ge 2 ]] || usage; scale=$2; shift 2 ;;
    --screen) [[ $# -ge 2 ]] || usage; screen=$2; shift 2 ;;
    --palette) palette=true; shift ;;
    *) usage ;;
  esac
done
[[ $# -ge 1 ]] || usage
out=$(realpath -m -- "${@: -1}")
images=()
for image in "${@:1:$#-1}"; do
  images+=("$(realpath -- "$image")")
done
image=${images[0]:-}
cd "$(dirname "$0")/.."

need=()
command -v xvfb-run >/dev/null || need+=(xvfb xauth)
command -v import >/dev/null || need+=(imagemagick)
command -v xwininfo >/dev/null || need+=(x11-utils)
if [[ ${#need[@]} -gt 0 ]]; then
  apt-get update >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}" >/dev/null
fi

build=${VELMORA_BUILD_DIR:-build}
if [[ ! -x "$build/app/velmora" || ( -z "$image" && ! -x "$build/tools/velmora-sample" ) ]]; then
  cmake -S . -B "$build" >/dev/null
  cmake --build "$build" --target velmora velmora-sample -j2 >/dev/null
fi

# The program's output and the fetched photo land in a folder of this run's own.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmora-shot-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

if [[ -z "$image" ]]; then
  if (cd "$scratch" && apt-get download mate-backgrounds >/dev/null 2>&1); then
    dpkg-deb --fsys-tarfile "$scratch"/mate-backgrounds_*.deb |
      tar -x -C "$scratch" ./usr/share/backgrounds/mate/nature/LadyBird.jpg
    image="$scratch/usr/share/backgrounds/mate/nature/LadyBird.jpg"
  else
    image="$scratch/sample.png"
    "$build/tools/velmora-sample" 2560 1920 "$image" >/dev/null
  fi
  images=("$image")
fi

# The images travel to the inner shell one a line.
export VELMORA="$PWD/$build/app/velmora" IMAGES="$(printf '%s\n' "${images[@]}")" OUT="$out" \
  SHOT_TMPDIR="$scratch"
export QT_SCALE_FACTOR="$scale"
xvfb-run -a -s "-screen 0 ${screen}x24" bash -c '
  set -euo pipefail
  mapfile -t images <<<"$IMAGES"
  TMPDIR="$SHOT_TMPDIR" "$VELMORA" "${images[@]}" &
  pid=$!
  # The window speaks the language of LANG; the X tools need only a locale
  # that exists.
  export LC_ALL=C.UTF-8
  window=""
  for _ in $(seq 1 300); do
    window=$(xwininfo -root -tree | grep "Velmora  -  " | awk "{print \$1}" | head -1 || true)
    [[ -n "$window" ]] && break
    sleep 0.1
  done
  if [[ -z "$window" ]]; then
    echo "screenshot: the window never showed a result" >&2
    kill "$pid"; exit 1
  fi
  sleep 0.5 # let the preview paint
  # A batch list fills in its rows meanwhile.
  [[ ${#images[@]} -eq 1 ]] || sleep 3
  # The virtual screen has no window manager to draw the caption: say it.
  xwininfo -id "$window" | sed -n "s/^xwininfo: Window id: [^ ]* \"\(.*\)\"$/caption: \1/p" >&2
  import -window "$window" "$OUT"
  kill "$pid"
  wait "$pid" || true
'
if $palette; then
  convert "$out" -colors 256 "PNG8:$out"
fi
echo "$out"
