#!/bin/bash
# The release signing of scripts/signiere.sh with a throw-away certificate
# and a local time-stamp service made here: osslsigncode verifies the signed
# program with its time stamp and refuses it once a byte has changed; without
# a certificate or a time-stamp service the release is refused, and only a
# test build (UNSIGNED=1) stays unsigned, under a name that says so.
#   signatur.sh PROGRAMM
set -euo pipefail
quelle=$(cd "$(dirname "$0")/../.." && pwd)
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
cp "$1" "$d/vantiro-fuer-OBS.exe"
cp "$1" "$d/ohne.exe"

# No certificate: the release is refused and no file with the release's
# name is left; with UNSIGNED=1 the file stays unsigned under a name that says so.
if env -u VANTIRO_ZERTIFIKAT -u UNSIGNED bash "$quelle/scripts/signiere.sh" "$d/ohne.exe" 2>"$d/nein.txt"; then
  echo "an unsigned release was not refused"; exit 1
fi
grep -q "No certificate: a program for users must be signed" "$d/nein.txt" || { cat "$d/nein.txt"; exit 1; }
[ ! -e "$d/ohne.exe" ] || { echo "the refused file keeps the release's name"; exit 1; }
cp "$1" "$d/ohne.exe"
ausgabe=$(env -u VANTIRO_ZERTIFIKAT UNSIGNED=1 bash "$quelle/scripts/signiere.sh" "$d/ohne.exe")
[[ $ausgabe == UNSIGNED:*ohne-UNSIGNED.exe* ]] || { echo "no plain word about the missing signature: $ausgabe"; exit 1; }
cmp -s "$1" "$d/ohne-UNSIGNED.exe" || { echo "the unsigned file was changed"; exit 1; }
[ ! -e "$d/ohne.exe" ] || { echo "the unsigned file keeps the release's name"; exit 1; }

openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=Vantiro Test Signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$d/schluessel.pem" -out "$d/zertifikat.pem" 2>/dev/null
printf 'ein Passwort mit Leerzeichen' >"$d/passwort"
openssl pkcs12 -export -inkey "$d/schluessel.pem" -in "$d/zertifikat.pem" -passout file:"$d/passwort" \
  -out "$d/signer.p12"
# A certificate without a time-stamp service is refused too.
cp "$1" "$d/ohne-zeit.exe"
if env -u VANTIRO_ZEITSTEMPEL VANTIRO_ZERTIFIKAT="$d/signer.p12" VANTIRO_ZERTIFIKAT_PASSWORT_DATEI="$d/passwort" \
  bash "$quelle/scripts/signiere.sh" "$d/ohne-zeit.exe" 2>"$d/nein.txt"; then
  echo "a signature without a time stamp was not refused"; exit 1
fi
grep -q "No time-stamp service" "$d/nein.txt" || { cat "$d/nein.txt"; exit 1; }

# A local RFC 3161 service (openssl ts) with its own certificate.
mkdir "$d/tsa"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=Vantiro Test TSA" \
  -addext "extendedKeyUsage=critical,timeStamping" -keyout "$d/tsa/tsa.key" -out "$d/tsa/tsa.pem" 2>/dev/null
echo 01 >"$d/tsa/serial"
printf '%s\n' "[ tsa ]" "default_tsa = test_tsa" "[ test_tsa ]" "serial = $d/tsa/serial" "signer_digest = sha256" \
  "default_policy = 1.2.3.4.1" "digests = sha256, sha384, sha512" "accuracy = secs:1" "ess_cert_id_alg = sha256" \
  >"$d/tsa/tsa.cnf"
node "$quelle/tests/app/zeitstempel.mjs" "$d/tsa" &
tsa=$!
trap 'kill $tsa 2>/dev/null; rm -rf "$d"' EXIT
for _ in $(seq 100); do [ -s "$d/tsa/port" ] && break; sleep 0.1; done
[ -s "$d/tsa/port" ] || { echo "the time-stamp service did not start"; exit 1; }

VANTIRO_ZERTIFIKAT="$d/signer.p12" VANTIRO_ZERTIFIKAT_PASSWORT_DATEI="$d/passwort" \
  VANTIRO_ZEITSTEMPEL="http://127.0.0.1:$(cat "$d/tsa/port")" bash "$quelle/scripts/signiere.sh" "$d/vantiro-fuer-OBS.exe"
osslsigncode verify -CAfile "$d/zertifikat.pem" -TSA-CAfile "$d/tsa/tsa.pem" -in "$d/vantiro-fuer-OBS.exe" \
  >"$d/pruefung.txt" 2>&1 || { cat "$d/pruefung.txt"; echo "the signed program does not verify"; exit 1; }
grep -q "^Signature verification: ok" "$d/pruefung.txt" || { cat "$d/pruefung.txt"; exit 1; }
grep -q "^Timestamp Server Signature verification: ok" "$d/pruefung.txt" ||
  { cat "$d/pruefung.txt"; echo "the signature carries no time stamp that verifies"; exit 1; }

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
