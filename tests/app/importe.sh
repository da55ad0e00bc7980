#!/bin/bash
# The program's import table names no function that reads another process's
# memory (antivirus heuristics weigh it): the command-line look-up needs none.
#   importe.sh PROGRAMM
set -euo pipefail
tabelle=$(x86_64-w64-mingw32-objdump -p "$1")
# The table was read: the program's own process look-ups are in it.
grep -q "OpenProcess" <<<"$tabelle" || { echo "no import table read from $1"; exit 1; }
if grep -E "ReadProcessMemory|WriteProcessMemory" <<<"$tabelle"; then
  echo "$1 imports a function that reads or writes another process's memory"
  exit 1
fi
echo "no import reads another process's memory"
