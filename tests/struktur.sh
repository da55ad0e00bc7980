#!/usr/bin/env bash
# Knowledge of Windows lives in platform/ only: no other area's code names a
# Windows header, path, environment value or tool.
#   struktur.sh SOURCE-FOLDER
set -euo pipefail
cd "$1"
bereiche=(core service obs settings plugin targets setup update app)
muster='_WIN32|windows\.h|ProgramData|APPDATA|ProgramFiles|Program Files|powershell|taskkill|rundll32|mshta|tasklist|HKEY|[A-Z]:\\\\'
set +e
funde=$(grep -rnE "$muster" "${bereiche[@]}" --include='*.cpp' --include='*.h' --include='*.in')
status=$?
set -e
if [ $status -eq 0 ]; then
  echo "Windows names outside platform/:" >&2
  echo "$funde" >&2
  exit 1
elif [ $status -ne 1 ]; then
  echo "grep failed ($status)" >&2
  exit 1
fi
