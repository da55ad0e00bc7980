#!/bin/bash
# Signs a Windows program file with Authenticode (osslsigncode), in place.
#   signiere.sh PROGRAMM
# The certificate is a PKCS#12 file outside the repository:
#   VANTIRO_ZERTIFIKAT           its path
#   VANTIRO_ZERTIFIKAT_PASSWORT  its password, or
#   VANTIRO_ZERTIFIKAT_PASSWORT_DATEI  a file holding it
#   VANTIRO_ZEITSTEMPEL          optional: an RFC 3161 time-stamp address
# Without a certificate the file stays as it is and the script says so.
set -euo pipefail
programm=$1
if [ -z "${VANTIRO_ZERTIFIKAT:-}" ]; then
  echo "UNSIGNED: $programm carries no signature (give VANTIRO_ZERTIFIKAT to sign it)"
  exit 0
fi
# The certificate and its password never lie in the repository.
quelle=$(cd "$(dirname "$0")/.." && pwd -P)
for datei in "$VANTIRO_ZERTIFIKAT" "${VANTIRO_ZERTIFIKAT_PASSWORT_DATEI:-}"; do
  [ -n "$datei" ] || continue
  voll=$(realpath -m "$datei")
  case "$voll/" in "$quelle"/*) echo "$datei lies inside the repository: keep it outside"; exit 1 ;; esac
done
passwort=${VANTIRO_ZERTIFIKAT_PASSWORT:-}
if [ -n "${VANTIRO_ZERTIFIKAT_PASSWORT_DATEI:-}" ]; then passwort=$(<"$VANTIRO_ZERTIFIKAT_PASSWORT_DATEI"); fi
# The password goes to osslsigncode through a file of this run only, never on
# a command line that other users can read.
geheim=$(mktemp)
trap 'rm -f "$geheim" "$programm.signiert"' EXIT
printf '%s' "$passwort" >"$geheim"
zeit=()
if [ -n "${VANTIRO_ZEITSTEMPEL:-}" ]; then zeit=(-ts "$VANTIRO_ZEITSTEMPEL"); fi
osslsigncode sign -pkcs12 "$VANTIRO_ZERTIFIKAT" -readpass "$geheim" -h sha256 -n "Vantiro für OBS" \
  "${zeit[@]}" -in "$programm" -out "$programm.signiert" >/dev/null
mv -f "$programm.signiert" "$programm"
echo "signed: $programm"
