#!/bin/bash
# The release signing of scripts/signiere.sh with a throw-away certificate
# made here: osslsigncode verifies the signed program, refuses it once a
# byte has changed, and without a certificate the file stays unsigned and
# the script says so.
#   signatur.sh PROGRAMM
set -euo pipefail
quelle=$(cd "$(dirname "$0")/../.." && pwd)
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
cp "$1" "$d/vantiro-fuer-OBS.exe"
cp "$1" "$d/ohne.exe"

ausgabe=$(env -u VANTIRO_ZERTIFIKAT bash "$quelle/scripts/signiere.sh" "$d/ohne.exe")
[[ $ausgabe == UNSIGNED:* ]] || { echo "no plain word about the missing signature: $ausgabe"; exit 1; }
cmp -s "$1" "$d/ohne.exe" || { echo "the unsigned file was changed"; exit 1; }

openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=Vantiro Test Signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$d/schluessel.pem" -out "$d/zertifikat.pem" 2>/dev/null
printf 'ein Passwort mit Leerzeichen' >"$d/passwort"
openssl pkcs12 -export -inkey "$d/schluessel.pem" -in "$d/zertifikat.pem" -passout file:"$d/passwort" \
  -out "$d/signer.p12"
VANTIRO_ZERTIFIKAT="$d/signer.p12" VANTIRO_ZERTIFIKAT_PASSWORT_DATEI="$d/passwort" \
  bash "$quelle/scripts/signiere.sh" "$d/vantiro-fuer-OBS.exe"
osslsigncode verify -CAfile "$d/zertifikat.pem" -in "$d/vantiro-fuer-OBS.exe" >"$d/pruefung.txt" 2>&1 ||
  { cat "$d/pruefung.txt"; echo "the signed program does not verify"; exit 1; }
grep -q "Signature verification: ok" "$d/pruefung.txt" || { cat "$d/pruefung.txt"; exit 1; }

# One byte of the program's code changed after signing (at 4 KiB, inside the
# first section): the signature no longer holds.
cp "$d/vantiro-fuer-OBS.exe" "$d/veraendert.exe"
alt=$(od -An -tu1 -j4096 -N1 "$d/veraendert.exe" | tr -d ' ')
printf "\\$(printf %o $(( alt ^ 0xff )))" | dd of="$d/veraendert.exe" bs=1 seek=4096 conv=notrunc status=none
cmp -s "$d/vantiro-fuer-OBS.exe" "$d/veraendert.exe" && { echo "the byte did not change"; exit 1; }
if osslsigncode verify -CAfile "$d/zertifikat.pem" -in "$d/veraendert.exe" >"$d/pruefung2.txt" 2>&1; then
  cat "$d/pruefung2.txt"
  echo "a changed program still verifies"
  exit 1
fi
echo "signed and verified; a changed byte is refused"
