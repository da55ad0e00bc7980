#!/bin/bash
# The script hosts of the test prefix (PowerShell, mshta, rundll32) give way
# to a recorder for the whole Windows test run ("einsetzen"); at its end
# ("pruefen") they come back, and the run fails if any of them was started.
#   skripthelfer.sh einsetzen|pruefen RECORDER RECORD-FILE
set -u
art=$1 zeuge=$2 aufzeichnung=$3
system="$WINEPREFIX/drive_c/windows/system32"
werkzeuge=("$system/mshta.exe" "$system/rundll32.exe" "$system/WindowsPowerShell/v1.0/powershell.exe")
if [ "$art" = einsetzen ]; then
  : >"$aufzeichnung"
  for w in "${werkzeuge[@]}"; do
    [ -e "$w" ] || continue
    [ -e "$w.vantiro-orig" ] || cp -p "$w" "$w.vantiro-orig"
    cp "$zeuge" "$w"
  done
  exit 0
fi
for w in "${werkzeuge[@]}"; do
  if [ -e "$w.vantiro-orig" ]; then mv -f "$w.vantiro-orig" "$w"; fi
done
if [ -s "$aufzeichnung" ]; then
  echo "script hosts were started during the run:"
  cat "$aufzeichnung"
  exit 1
fi
echo "no PowerShell, mshta or rundll32 was started"
