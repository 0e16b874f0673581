#!/usr/bin/env bash
# fuzz/run.sh SECONDS: builds the fuzz targets with clang in build-fuzz,
# writes their seed corpora, runs every target for SECONDS from a fresh
# corpus, and prints the executions each one reached. Exits non-zero when a
# target found a crash, leak, timeout or memory blow-up (its input lands in
# build-fuzz/artifacts/<target>/, its log in build-fuzz/logs/<target>.log),
# or when anything was left in the temporary folder.
set -euo pipefail
seconds=${1:?usage: fuzz/run.sh SECONDS}
cd "$(dirname "$0")/.."

build=build-fuzz
targets=(chain jpeg bmp tiff png pcx pcd heif webp gif exif)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELMORA_BUILD_APP=OFF -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_FUZZ=ON >/dev/null
if ! cmake --build "$build" -j"$(nproc)" --target make_seeds "${targets[@]/#/fuzz_}" \
     >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log"; exit 1
fi

rm -rf "$build/seeds" "$build/corpus" "$build/artifacts" "$build/logs"
mkdir -p "$build/logs"
"$build/fuzz/make_seeds" "$build/seeds"

# Every target runs with a temporary folder of this run's own, so that
# whatever the engine or the targets leave behind shows below.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmora-fuzz-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failed=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  log="$build/logs/$target.log"
  mkdir -p "$corpus" "$artifacts"
  status=ok
  TMPDIR="$scratch" "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" "$build/seeds/$target" >"$log" 2>&1 || status=FAILED
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  printf '%-6s %10s executions  %s\n' "$target" "${executions:-?}" "$status"
  if [[ $status != ok ]]; then
    failed+=("$target")
    grep -E '^(==[0-9]+==ERROR|SUMMARY|contract broken|left behind|artifact_prefix)' "$log" | head -5 || true
  fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzzing found faults in: ${failed[*]} (see $build/logs/ and $build/artifacts/)"; exit 1
fi
# Checked only after clean runs: a target that stopped had no chance to tidy up.
left=$(find "$scratch" -mindepth 1 -print | head -5)
if [[ -n "$left" ]]; then
  echo "fuzz targets left files in the temporary folder:"; echo "$left"; exit 1
fi
