#!/usr/bin/env bash
# Builds the Debian package and checks it without installing it: its
# contents and dependencies, the desktop entry, the AppStream data, the
# manual pages and the completion against the options the program really
# has, the icon sizes, and lintian.
set -euo pipefail
cd "$(dirname "$0")/.."

package=$(bash tools/package.sh | tail -n 1)
echo "== checking $package"
unpacked=$(mktemp -d "${TMPDIR:-/tmp}/velmora-package-XXXXXX")
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$package" "$unpacked"

failures=0
fail() { echo "check_package: $*" >&2; failures=$((failures + 1)); }

contents=$(dpkg-deb -c "$package" | awk '{ print $NF }' | sed 's|^\./|/|')
expected=(
  /usr/bin/velmora
  /usr/bin/velmora-convert
  /usr/share/applications/velmora.desktop
  /usr/share/icons/hicolor/scalable/apps/velmora.svg
  /usr/share/icons/hicolor/48x48/apps/velmora.png
  /usr/share/icons/hicolor/128x128/apps/velmora.png
  /usr/share/icons/hicolor/256x256/apps/velmora.png
  /usr/share/metainfo/io.github.velmora.Velmora.metainfo.xml
  /usr/share/kio/servicemenus/velmora-compress.desktop
  /usr/share/nemo/actions/velmora.nemo_action
  /usr/share/man/man1/velmora.1.gz
  /usr/share/man/man1/velmora-convert.1.gz
  /usr/share/bash-completion/completions/velmora-convert
  /usr/share/doc/velmora/copyright
  /usr/share/doc/velmora/changelog.gz
)
for path in "${expected[@]}"; do
  grep -qx -- "$path" <<<"$contents" || fail "missing from the package: $path"
done
# The sample generator is a developer's tool.
if grep -q 'velmora-sample' <<<"$contents"; then
  fail "the package holds velmora-sample"
fi

# dpkg-shlibdeps found the libraries the programs link.
depends=$(dpkg-deb -f "$package" Depends)
for library in libc6 libjpeg62-turbo libpng16-16 libtiff6 libheif1 libwebp7 libwebpdemux2 libgif7 \
               libqt6widgets6 fonts-wqy-zenhei; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# The version is written in three places that must agree.
version=$(dpkg-deb -f "$package" Version)
changelog_version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
[[ $changelog_version == "$version" ]] ||
  fail "packaging/changelog's latest entry is $changelog_version, the package $version"
metainfo="$unpacked/usr/share/metainfo/io.github.velmora.Velmora.metainfo.xml"
release_version=$(grep -o -m 1 '<release version="[^"]*"' "$metainfo" | cut -d '"' -f 2)
[[ $release_version == "$version" ]] ||
  fail "the metainfo's latest release is $release_version, the package $version"

desktop-file-validate "$unpacked/usr/share/applications/velmora.desktop" ||
  fail "desktop-file-validate rejects the desktop entry"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"

# Several files chosen in a file manager open one window with a row each:
# every entry hands all of them to one velmora. (The service menu and the
# Nemo action have no validator; desktop-file-validate knows applications
# only.)
for entry in usr/share/applications/velmora.desktop usr/share/kio/servicemenus/velmora-compress.desktop \
             usr/share/nemo/actions/velmora.nemo_action; do
  exec_line=$(grep -m 1 '^Exec=' "$unpacked/$entry")
  [[ $exec_line == "Exec=velmora %F" ]] || fail "$entry: $exec_line, not one window for all files"
done

# Every warning of man and groff counts: lintian reports them too.
for page in "$unpacked"/usr/share/man/man1/*.1.gz; do
  name=$(basename "$page")
  errors=$( { LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >/dev/null; } 2>&1 )
  [[ -z $errors ]] || fail "man -l $name: $errors"
  errors=$(zcat "$page" | LC_ALL=C.UTF-8 groff -ww -z -k -Tutf8 -man 2>&1)
  [[ -z $errors ]] || fail "groff $name: $errors"
done

# The manual page and the completion know every option --help names.
convert="$unpacked/usr/bin/velmora-convert"
manual=$(zcat "$unpacked/usr/share/man/man1/velmora-convert.1.gz")
completion="$unpacked/usr/share/bash-completion/completions/velmora-convert"
bash -n "$completion" || fail "the completion is not valid bash"
# The options are those the option lines start with, not words of the prose
# such as find's -print0.
options=$("$convert" --help | grep -E '^ {2,6}-' | grep -oE -- '(^| )--?[a-z0-9][a-z0-9-]*' |
          tr -d ' ' | sort -u)
[[ -n $options ]] || fail "velmora-convert --help names no options"
for option in $options; do
  grep -qF -- "${option//-/\\-}" <<<"$manual" || fail "velmora-convert(1) lacks $option"
  grep -qE -- "(^|[ '])$option( |'|$)" "$completion" || fail "the completion lacks $option"
done

# A PNG's width and height are the big-endian words at bytes 16 and 20.
for size in 48 128 256; do
  icon="$unpacked/usr/share/icons/hicolor/${size}x${size}/apps/velmora.png"
  read -r width height < <(od -An -tu1 -j16 -N8 "$icon" |
    awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
  [[ "$width $height" == "$size $size" ]] ||
    fail "the ${size}x$size icon is $width x $height"
done

# lintian refuses to run as root unless told that it is meant.
lintian_options=(--fail-on error,warning --display-info)
[[ $(id -u) -ne 0 ]] || lintian_options+=(--allow-root)
lintian "${lintian_options[@]}" "$package" || fail "lintian reports errors or warnings"

if [[ $failures -ne 0 ]]; then
  echo "check_package: $failures check(s) failed" >&2
  exit 1
fi
echo "package checks passed"
