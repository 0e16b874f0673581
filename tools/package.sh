#!/usr/bin/env bash
# Builds the Debian package of the current tree in build-package/ and prints
# the path of the .deb as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh >&2

dir=build-package
# Debian's own hardening flags, all of them, as a package of the
# distribution is built with. Given on each run: a reused build folder would
# keep old ones.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_APP=ON \
  -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF -DVELMORA_BUILD_FUZZ=OFF \
  -DVELMORA_SANITIZE= \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >&2
cmake --build "$dir" -j"$(nproc)" >&2
rm -f "$dir"/velmora_*.deb
(cd "$dir" && cpack -G DEB >&2)
echo "$PWD/$(ls "$dir"/velmora_*.deb)"
