#!/usr/bin/env bash
# Installs what is missing, builds, and opens Velmora on a sample picture.
# Without a display it converts the same picture with velmora-convert instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

cmake -S . -B build -DVELMORA_BUILD_APP=ON -DVELMORA_SANITIZE=
cmake --build build -j"$(nproc)"

sample=build/sample.png
build/tools/velmora-sample 1600 1200 "$sample"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec build/app/velmora "$sample"
fi
echo "run: no display (DISPLAY and WAYLAND_DISPLAY are unset), so velmora-convert converts $sample instead of opening the window"
exec build/cli/velmora-convert --force --output build/sample.jpg "$sample"
