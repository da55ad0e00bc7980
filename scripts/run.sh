#!/usr/bin/env bash
# `make run` and `make run-windows`: the program of a test build against the
# service stand-in, offered as a local service (confirmation page, dock pages,
# signed records), and a sample portable OBS in the build tree. Ctrl+C, or
# closing the page, ends both.
#   run.sh BUILD-FOLDER [wine]      (BEISPIEL: another sample folder)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd) starter=${2:-}
dienst=$(sed -n 's/^VANTIRO_DIENST:STRING=//p' "$build/CMakeCache.txt")
port=${dienst##*:}
export DIENST=$dienst CA=$top/build/test-ca/ca.pem
beispiel=${BEISPIEL:-$build/beispiel-obs}
programm=$build/vantiro-fuer-OBS
# The Windows program gets Windows paths: the Linux side lies under Z:.
ort() { echo "$1"; }
if [ -n "$starter" ]; then
  programm+=.exe
  ort() { local p=$1; echo "Z:${p//\//\\}"; }
fi

kinder=()
aufraeumen() {
  for pid in "${kinder[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "$starter" ] && wineserver -k 2>/dev/null || true
}
trap aufraeumen EXIT
trap 'exit 130' INT TERM

# A stand-in that already answers on the port (that of a test run) is used as it is.
if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  "$top/build/linux/dienst-stub" "$port" "$top/build/test-ca/dienst.pem" "$top/build/test-ca/dienst.key" "$dienst" \
    >"$build/dienst-run.log" 2>&1 </dev/null &
  kinder+=($!)
  for _ in $(seq 100); do grep -q bereit "$build/dienst-run.log" && break; sleep 0.1; done
fi
node "$top/scripts/beispiel.mjs" "$beispiel" "$build/fake-obs/obs64.exe"
if [ -n "$starter" ]; then
  # WinHTTP of the Wine prefix trusts the stand-in's test CA.
  VANTIRO_TEST_CA_ORDNER=$top/build/test-ca wine "$build/vantiro-tests.exe" --gtest_filter=WineCa.* >/dev/null
fi
echo "Das Programm öffnet seine Seite im Browser (die Bestätigungsseite des Dienstes trägt ein Testzertifikat)."

VANTIRODOCKS_ORDNER=$(ort "$beispiel/config/obs-studio") VANTIRODOCKS_PROGRAMM=$(ort "$beispiel") \
VANTIRODOCKS_KONFIG=$(ort "$beispiel/konfig") VANTIRODOCKS_DATEN=$(ort "$beispiel/daten") \
  $starter "$programm" &
kinder+=($!)
wait "${kinder[-1]}"
