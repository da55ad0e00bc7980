#!/usr/bin/env bash
# `make run` and `make run-windows`: the program of a test build against the
# service stand-in, offered as a local service (confirmation page, dock pages,
# signed records), and a sample OBS in the build tree. Ctrl+C, or closing the
# page, ends both.
#   run.sh BUILD-FOLDER [wine]      (BEISPIEL: another sample folder)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd) starter=${2:-}
dienst=$(sed -n 's/^VANTIRO_DIENST:STRING=//p' "$build/CMakeCache.txt")
port=${dienst##*:}
export DIENST=$dienst CA=$top/build/test-ca/ca.pem
export WINEPREFIX=$top/build/wine WINEDEBUG=-all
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
  # An OBS that "OBS starten" started from the sample.
  for exe in /proc/[0-9]*/exe; do
    [ "$(readlink "$exe" 2>/dev/null)" = "$beispiel/bin/64bit/obs64.exe" ] && kill "$(basename "$(dirname "$exe")")" 2>/dev/null
  done
  wait 2>/dev/null || true
  if [ -n "${oeffner:-}" ]; then rm -rf "$oeffner"; fi
}
trap aufraeumen EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The stand-in of a test run that is under way is used as it is (its tests and
# this run then share it); otherwise this run starts its own.
if [ -f "$top/build/test-ca/dienst-$port.pid" ] && kill -0 "$(cat "$top/build/test-ca/dienst-$port.pid")" 2>/dev/null; then
  echo "Note: a test run is using the service stand-in on port $port; this run shares it." >&2
elif ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  log=$build/dienst-run.log
  "$top/build/linux/dienst-stub" "$port" "$top/build/test-ca/dienst.pem" "$top/build/test-ca/dienst.key" "$dienst" \
    >"$log" 2>&1 </dev/null &
  kinder+=($!)
  for _ in $(seq 100); do grep -q bereit "$log" && break; sleep 0.1; done
  if ! grep -q bereit "$log"; then
    echo "The service stand-in could not be started:" >&2
    cat "$log" >&2
    exit 1
  fi
fi
node "$top/scripts/beispiel.mjs" "$beispiel" "$build/fake-obs/obs64.exe"
if [ -n "$starter" ]; then
  # WinHTTP of the Wine prefix trusts the stand-in's test CA.
  VANTIRO_TEST_CA_ORDNER=$top/build/test-ca wine "$build/vantiro-tests.exe" --gtest_filter=WineCa.* >/dev/null
fi
echo "The program opens its page in the browser (the service's confirmation page carries a test certificate)."

# The page's address comes first in the terminal, and the browser opener's own
# chatter (pages of it on a machine without a browser) goes to a log.
oeffner=$(mktemp -d)
echter=$(command -v xdg-open || true)
{
  echo '#!/bin/sh'
  echo 'printf "Opening in the browser: %s\n" "$1"'
  if [ -n "$echter" ]; then echo "exec '$echter' \"\$@\" >>'$build/xdg-open.log' 2>&1"; else echo 'exit 3'; fi
} >"$oeffner/xdg-open"
chmod +x "$oeffner/xdg-open"
export PATH=$oeffner:$PATH

# A session of its own: Ctrl+C in the terminal reaches this script, which ends
# the program, and not a browser that the program started.
VANTIRODOCKS_ORDNER=$(ort "$beispiel/config/obs-studio") VANTIRODOCKS_PROGRAMM=$(ort "$beispiel") \
VANTIRODOCKS_KONFIG=$(ort "$beispiel/konfig") VANTIRODOCKS_DATEN=$(ort "$beispiel/daten") \
  setsid $starter "$programm" &
kinder+=($!)
wait "${kinder[-1]}"
