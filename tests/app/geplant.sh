#!/usr/bin/env bash
# The Windows program started from a folder (as from Downloads) that also holds
# planted copies of version.dll, winhttp.dll, dwmapi.dll, powershell.exe and
# rundll32.exe (script hosts that programs often start by bare name):
# none of them may be loaded or started, while reading an OBS's version, HTTPS,
# the browser hand-off and the folder dialog work (the dialog is cancelled
# through its window, as the user would). Wine is told to prefer a DLL file that the search
# finds over its built-in one, as Windows does for DLLs that are not "known DLLs".
#   geplant.sh PROGRAM.exe PLANTED-FOLDER FAKE-OBS.exe DIALOG-KNOPF.exe
set -euo pipefail
exe=$1 geplant=$2 fakeobs=$3 knopf=$4
d=$(mktemp -d)
pid=
ende() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$d"
}
trap ende EXIT
mkdir -p "$d/Downloads" "$d/bin" "$d/obs/bin/64bit" "$d/obs/config/obs-studio"
cp "$exe" "$d/Downloads/vantiro-fuer-OBS.exe"
cp "$geplant"/version.dll "$geplant"/winhttp.dll "$geplant"/dwmapi.dll "$geplant"/powershell.exe "$geplant"/rundll32.exe \
  "$d/Downloads/"
cp "$fakeobs" "$d/obs/bin/64bit/obs64.exe"
printf '[General]\n' >"$d/obs/config/obs-studio/global.ini"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s/geoeffnet.txt"\n' "$d" >"$d/bin/xdg-open"
chmod +x "$d/bin/xdg-open"
w() { local p=$1; echo "Z:${p//\//\\}"; }

cd "$d/Downloads"
# Starts the program (with extra environment entries) and answers its page's base address and token.
starte() {
  rm -f "$d/geoeffnet.txt"
  env "$@" PATH="$d/bin:$PATH" \
    VANTIRODOCKS_ORDNER="$(w "$d/obs/config/obs-studio")" VANTIRODOCKS_PROGRAMM="$(w "$d/obs")" \
    VANTIRODOCKS_KONFIG="$(w "$d/konfig")" VANTIRODOCKS_DATEN="$(w "$d/daten")" \
    wine "$d/Downloads/vantiro-fuer-OBS.exe" &
  pid=$!
  # The page's address; a confirmation page of the run before may still arrive.
  for _ in $(seq 900); do
    grep -qs '^http://127' "$d/geoeffnet.txt" && break
    kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; echo "the program ended at its start"; exit 1; }
    sleep 0.1
  done
  adresse=$(grep -m1 '^http://127' "$d/geoeffnet.txt" 2>/dev/null || true)
  [[ $adresse =~ ^http://127\.0\.0\.1:([0-9]+)/#c=([0-9a-f]{32})$ ]] || { echo "no page address: '$adresse'"; exit 1; }
  basis=http://127.0.0.1:${BASH_REMATCH[1]}
  # The browser's one-time code, exchanged for the token as the page does.
  token=$(curl -sS --max-time 30 -X POST -d "{\"code\":\"${BASH_REMATCH[2]}\"}" "$basis/api/einloesen" |
    sed -n 's/^{"token":"\([0-9a-f]\{32\}\)"}$/\1/p')
  [ -n "$token" ] || { echo "the code of '$adresse' gave no token"; exit 1; }
}
frage() {
  curl -sS --max-time 60 -H "X-Fenster: $token" -H "X-Sprache: en" "$@" || echo "(no answer: curl $?)"
}
# The folder request, its dialog cancelled by its Cancel button.
ordnerAbgebrochen() {
  wine "$knopf" "Pick the folder of the portable OBS (it contains “bin” and “config”)" 2 &
  local drueckt=$!
  frage -X POST -d '{}' "$basis/api/ordner"
  wait "$drueckt" || echo " (no folder dialog showed)"
}
stoppe() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; pid=; }
nichtsGeladen() {
  local geladen
  geladen=$(cd "$d/Downloads" && ls | grep '\.geladen$' || true)
  if [ -n "$geladen" ]; then echo "$1: planted and loaded or started: $geladen"; exit 1; fi
}

# 1. The program file imports only "known DLLs", which Windows always takes
#    from the system folder; the others it loads itself, from there.
importe=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
grep -q 'kernel32.dll' <<<"$importe" || { echo "no import table read: '$importe'"; exit 1; }
for bib in $importe; do
  case $bib in
    advapi32.dll | kernel32.dll | msvcrt.dll | ole32.dll | shell32.dll | ws2_32.dll | user32.dll | gdi32.dll) ;;
    *) echo "the program imports $bib, which Windows looks for beside the program first"; exit 1 ;;
  esac
done

# 2. Wine prefers a DLL file that the search finds, as Windows does for DLLs
#    that are not "known DLLs"; HTTPS and the folder dialog are used. (Wine
#    then gives no built-in copy to a load restricted to the system folder, so
#    these uses may fail here; on Windows the system folder holds the real
#    files. version.dll is left out: Wine's own advapi32 imports it.)
starte WINEDLLOVERRIDES="winhttp,dwmapi=n,b"
echo "with DLL files preferred: $(frage "$basis/api/stand" | head -c 80) …"
echo "  connect: $(frage -X POST -d '{}' "$basis/api/verbinden")"
echo "  folder: $(ordnerAbgebrochen)"
stoppe
nichtsGeladen "preferring DLL files"

# 3. With Wine's own libraries, every use works beside the planted files.
starte
stand=$(frage "$basis/api/stand")
grep -q '"version":"30.2.1"' <<<"$stand" || { echo "the OBS version was not read: $stand"; exit 1; }
verbinden=$(frage -X POST -d '{}' "$basis/api/verbinden")
grep -q '"ok":true' <<<"$verbinden" || { echo "HTTPS to the service failed: $verbinden"; exit 1; }
ordner=$(ordnerAbgebrochen)
grep -q '"abgebrochen":true' <<<"$ordner" || { echo "the folder dialog did not run: $ordner"; exit 1; }
stoppe
nichtsGeladen "built-in libraries"
echo "nothing planted beside the program was loaded or started"
