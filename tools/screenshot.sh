#!/usr/bin/env bash
# Usage: tools/screenshot.sh IMAGE OUT.png
# Opens Velmora on IMAGE under a virtual X server, waits until the caption
# shows the result's size, saves a PNG of the window and closes it again.
# Uses the build in $VELMORA_BUILD_DIR (default: build), building it first
# when the program is missing.
set -euo pipefail
if [[ $# -ne 2 ]]; then
  echo "usage: $0 IMAGE OUT.png" >&2
  exit 2
fi
image=$(realpath -- "$1")
out=$(realpath -m -- "$2")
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
if [[ ! -x "$build/app/velmora" ]]; then
  cmake -S . -B "$build" >/dev/null
  cmake --build "$build" --target velmora -j"$(nproc)" >/dev/null
fi

# The program's output lands in a temporary folder of this run's own.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmora-shot-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

export VELMORA="$PWD/$build/app/velmora" IMAGE="$image" OUT="$out" SHOT_TMPDIR="$scratch"
xvfb-run -a -s "-screen 0 800x700x24" bash -c '
  set -euo pipefail
  TMPDIR="$SHOT_TMPDIR" "$VELMORA" "$IMAGE" &
  pid=$!
  window=""
  for _ in $(seq 1 200); do
    window=$(xwininfo -root -tree | grep "文件大小" | awk "{print \$1}" | head -1 || true)
    [[ -n "$window" ]] && break
    sleep 0.1
  done
  if [[ -z "$window" ]]; then
    echo "screenshot: the window never showed a result" >&2
    kill "$pid"; exit 1
  fi
  sleep 0.5 # let the preview paint
  import -window "$window" "$OUT"
  kill "$pid"
  wait "$pid" || true
'
echo "$out"
