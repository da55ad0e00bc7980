#!/bin/bash
# The script hosts of the test prefix (PowerShell, mshta, rundll32) give way
# to a recorder for the whole Windows test run ("einsetzen"), which must catch
# each of them started on purpose; at its end ("pruefen") they come back, and
# the run fails if any of them was started.
#   skripthelfer.sh einsetzen|pruefen RECORDER RECORD-FILE
set -u
art=$1 zeuge=$2 aufzeichnung=$3
system="$WINEPREFIX/drive_c/windows/system32"
werkzeuge=("$system/mshta.exe" "$system/rundll32.exe" "$system/WindowsPowerShell/v1.0/powershell.exe")
namen=(mshta.exe rundll32.exe powershell.exe)
schluessel='HKCU\Software\Wine\DllOverrides'
if [ "$art" = einsetzen ]; then
  : >"$aufzeichnung"
  for w in "${werkzeuge[@]}"; do
    [ -e "$w" ] || continue
    [ -e "$w.vantiro-orig" ] || cp -p "$w" "$w.vantiro-orig"
    cp "$zeuge" "$w"
  done
  # Without an override Wine runs its built-in mshta and rundll32, never the file.
  for n in "${namen[@]}"; do wine reg add "$schluessel" /v "$n" /d native /f >/dev/null 2>&1 </dev/null; done
  # The recorder must catch each host, started by name and by its full path.
  fehlt=()
  for aufruf in mshta.exe rundll32.exe powershell.exe 'C:\windows\system32\mshta.exe' \
    'C:\windows\system32\rundll32.exe' 'C:\windows\system32\WindowsPowerShell\v1.0\powershell.exe'; do
    wine "$aufruf" "vantiro-probe-$aufruf" >/dev/null 2>&1 </dev/null
    grep -qF "vantiro-probe-$aufruf" "$aufzeichnung" || fehlt+=("$aufruf")
  done
  if ((${#fehlt[@]})); then
    echo "the recorder did not catch: ${fehlt[*]}"
    exit 1
  fi
  : >"$aufzeichnung"
  exit 0
fi
for w in "${werkzeuge[@]}"; do
  if [ -e "$w.vantiro-orig" ]; then mv -f "$w.vantiro-orig" "$w"; fi
done
for n in "${namen[@]}"; do wine reg delete "$schluessel" /v "$n" /f >/dev/null 2>&1 </dev/null; done
if [ -s "$aufzeichnung" ]; then
  echo "script hosts were started during the run:"
  cat "$aufzeichnung"
  exit 1
fi
echo "no PowerShell, mshta or rundll32 was started"
