#!/bin/bash
# Builds the release program twice from the current commit, in two clones at
# different places, and checks that both files are the same bytes: the
# release record's checksum can then be re-derived from the source by anyone
# (of a signed file, after `osslsigncode remove-signature`).
#   reproduzierbar.sh [VANTIRO_DIENST] [VANTIRO_SIGNIER_SCHLUESSEL]
set -euo pipefail
quelle=$(cd "$(dirname "$0")/.." && pwd)
dienst=${1:-https://vantiro.de}
schluessel=${2:-11qYAYKxCrfVS/7TyWQHOg7hcvPcKXeH6ZoJqJPEhfU=}
arbeit=$(mktemp -d)
trap 'rm -rf "$arbeit"' EXIT
summen=()
for ort in "$arbeit/a" "$arbeit/ein/anderer/ort"; do
  git clone -q --no-hardlinks "$quelle" "$ort"
  git -C "$ort" checkout -q "$(git -C "$quelle" rev-parse HEAD)"
  # The libraries and fonts that the set-up made, as a fresh machine has them.
  ln -s "$quelle/.deps" "$ort/.deps"
  ln -s "$quelle/node_modules" "$ort/node_modules"
  cmake -S "$ort" --preset release -DVANTIRO_DIENST="$dienst" -DVANTIRO_SIGNIER_SCHLUESSEL="$schluessel" >/dev/null
  cmake --build "$ort/build/release" >/dev/null
  # No build path inside: neither this clone's nor the repository's.
  if grep -aqF -e "$ort" -e "$quelle" "$ort/build/release/vantiro-fuer-OBS.exe"; then
    echo "NOT REPRODUCIBLE: $ort/build/release/vantiro-fuer-OBS.exe names a build folder"
    exit 1
  fi
  summen+=("$(sha256sum <"$ort/build/release/vantiro-fuer-OBS.exe" | cut -d' ' -f1)")
  echo "$ort: ${summen[-1]} ($(stat -c %s "$ort/build/release/vantiro-fuer-OBS.exe") bytes)"
done
if [ "${summen[0]}" != "${summen[1]}" ]; then
  echo "NOT REPRODUCIBLE: the two builds differ"
  cmp "$arbeit/a/build/release/vantiro-fuer-OBS.exe" "$arbeit/ein/anderer/ort/build/release/vantiro-fuer-OBS.exe" | head -5 || true
  exit 1
fi
echo "reproducible: both builds are ${summen[0]}"
