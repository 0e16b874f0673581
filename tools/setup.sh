#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Velmora
# need, and nothing when they are all there already.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libjpeg62-turbo-dev libpng-dev libtiff-dev zlib1g-dev libstb-dev
  libheif-dev libwebp-dev libgif-dev libexiv2-dev
  qt6-base-dev libqt6svg6 qt6-translations-l10n qt6-l10n-tools
  libgtest-dev parallel libimage-exiftool-perl
  clang libclang-rt-14-dev
  xvfb xauth fonts-wqy-zenhei
  dpkg-dev lintian desktop-file-utils appstream librsvg2-bin man-db groff-base
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "setup: need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
echo "setup: installing ${missing[*]}"
"${as_root[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
