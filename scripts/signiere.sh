#!/bin/bash
# Signs a Windows program file with Authenticode (osslsigncode), in place.
#   signiere.sh PROGRAMM
# The certificate is a PKCS#12 file outside the repository:
#   VANTIRO_ZERTIFIKAT           its path
#   VANTIRO_ZERTIFIKAT_PASSWORT  its password, or
#   VANTIRO_ZERTIFIKAT_PASSWORT_DATEI  a file holding it
#   VANTIRO_ZEITSTEMPEL          the address of an RFC 3161 time-stamp service
# A signature without a time stamp stops verifying when the certificate
# expires, so both are required. Windows' Smart App Control blocks unsigned
# programs outright and SmartScreen warns on each new unsigned file: a file
# for users is never left unsigned. Only with UNSIGNED=1 (a build for tests)
# does it stay unsigned, renamed to …-UNSIGNED.exe so that it cannot pass for
# a release.
set -euo pipefail
programm=$1
# Whatever fails below, no unsigned file keeps the release's name.
trap 'rm -f "$programm"' ERR
if [ -z "${VANTIRO_ZERTIFIKAT:-}" ]; then
  if [ "${UNSIGNED:-}" = 1 ]; then
    ohne="${programm%.exe}-UNSIGNED.exe"
    mv -f "$programm" "$ohne"
    echo "UNSIGNED: $ohne carries no signature: for tests only, never for users"
    exit 0
  fi
  rm -f "$programm"
  echo "No certificate: a program for users must be signed. Give VANTIRO_ZERTIFIKAT (and its password and" \
    "VANTIRO_ZEITSTEMPEL), or UNSIGNED=1 for a build that is only for tests." >&2
  exit 1
fi
if [ -z "${VANTIRO_ZEITSTEMPEL:-}" ]; then
  rm -f "$programm"
  echo "No time-stamp service: give VANTIRO_ZEITSTEMPEL (an RFC 3161 address of the certificate's issuer)." \
    "Without a time stamp the signature stops verifying when the certificate expires." >&2
  exit 1
fi
# The certificate and its password never lie in the repository.
quelle=$(cd "$(dirname "$0")/.." && pwd -P)
for datei in "$VANTIRO_ZERTIFIKAT" "${VANTIRO_ZERTIFIKAT_PASSWORT_DATEI:-}"; do
  [ -n "$datei" ] || continue
  voll=$(realpath -m "$datei")
  case "$voll/" in "$quelle"/*) rm -f "$programm"; echo "$datei lies inside the repository: keep it outside"; exit 1 ;; esac
done
passwort=${VANTIRO_ZERTIFIKAT_PASSWORT:-}
if [ -n "${VANTIRO_ZERTIFIKAT_PASSWORT_DATEI:-}" ]; then passwort=$(<"$VANTIRO_ZERTIFIKAT_PASSWORT_DATEI"); fi
# The password goes to osslsigncode through a file of this run only, never on
# a command line that other users can read.
geheim=$(mktemp)
trap 'rm -f "$geheim" "$programm.signiert"' EXIT
printf '%s' "$passwort" >"$geheim"
osslsigncode sign -pkcs12 "$VANTIRO_ZERTIFIKAT" -readpass "$geheim" -h sha256 -n "Vantiro für OBS" \
  -ts "$VANTIRO_ZEITSTEMPEL" -in "$programm" -out "$programm.signiert" >/dev/null
mv -f "$programm.signiert" "$programm"
echo "signed: $programm"
