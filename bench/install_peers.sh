#!/usr/bin/env bash
# Installs the Debian packages named as arguments that are missing: the
# programs the benchmarks measure against or make their pictures with. A
# benchmark goes on without them when they cannot be installed.
#
#   bash bench/install_peers.sh PACKAGE...
set -uo pipefail
missing=()
for package in "$@"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
((${#missing[@]})) || exit 0
as_root=()
[[ $(id -u) -ne 0 ]] && as_root=(sudo)
echo "bench: installing ${missing[*]}"
{ "${as_root[@]}" apt-get update && DEBIAN_FRONTEND=noninteractive \
    "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; } >/dev/null ||
  echo "bench: could not install ${missing[*]}; measuring without them" >&2
exit 0
