#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the release build,
# the engine under AddressSanitizer and UndefinedBehaviorSanitizer, the window
# and the engine under ThreadSanitizer, a short run of every fuzz target, and
# the Debian package's checks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

jobs=$(nproc)
# Every test runs with a temporary folder of this run's own, so that anything
# a test leaves behind is caught below.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmora-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

build_and_test() { # build-dir ctest-args... -- cmake-args...
  local dir=$1; shift
  local ctest_args=()
  while [[ $# -gt 0 && $1 != -- ]]; do ctest_args+=("$1"); shift; done
  shift
  echo "== $dir"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && TMPDIR="$scratch" QT_QPA_PLATFORM=offscreen \
     ctest --output-on-failure -j"$jobs" "${ctest_args[@]}")
}

build_and_test build -- -DVELMORA_BUILD_APP=ON -DVELMORA_SANITIZE=
build_and_test build-asan -- -DVELMORA_BUILD_APP=OFF -DVELMORA_SANITIZE=address,undefined
TSAN_OPTIONS="suppressions=$PWD/tests/app/tsan.supp halt_on_error=1" \
  build_and_test build-tsan -L "window|engine" -- -DVELMORA_BUILD_APP=ON -DVELMORA_SANITIZE=thread
if [[ -x fuzz/run.sh ]]; then
  TMPDIR="$scratch" fuzz/run.sh 30
fi
TMPDIR="$scratch" bash tools/check_package.sh

left=$(find "$scratch" \( -name 'QUANDREL*.tmp' -o -regex '.*/[0-9]\{13,\}\.jpg' \) -print | head -5)
if [[ -n "$left" ]]; then
  echo "tests left temporary files behind:"; echo "$left"; exit 1
fi
echo "all tests passed"
