#!/bin/bash
# The release signing of scripts/signiere.sh: a key on a software token
# (SoftHSM, reached through PKCS#11 as a hardware token is) and an older
# certificate's PKCS#12 file sign with a time stamp from a local service made
# here; the signed file is kept only where it verifies against the given
# roots, so a self-signed certificate, an expired one and a test certificate
# without the explicit test roots are refused and the file is removed. The
# description is stored in a form the consent prompt shows right. Without a
# certificate or a time-stamp service the release is refused, and only a test
# build (UNSIGNED=1) stays unsigned, under a name that says so.
#   signatur.sh PROGRAMM
set -euo pipefail
quelle=$(cd "$(dirname "$0")/../.." && pwd)
signiere="$quelle/scripts/signiere.sh"
programm=$(realpath "$1")
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
fehler() { echo "$*"; exit 1; }
# Every VANTIRO_ setting of the caller's environment stays out of the cases.
for v in $(compgen -e | grep '^VANTIRO_' || true); do unset "$v"; done
unset UNSIGNED

# No certificate: the release is refused and no file with the release's
# name is left; with UNSIGNED=1 the file stays unsigned under a name that says so.
cp "$programm" "$d/ohne.exe"
if bash "$signiere" "$d/ohne.exe" 2>"$d/nein.txt"; then fehler "an unsigned release was not refused"; fi
grep -q "No certificate: a program for users must be signed" "$d/nein.txt" || { cat "$d/nein.txt"; exit 1; }
[ ! -e "$d/ohne.exe" ] || fehler "the refused file keeps the release's name"
cp "$programm" "$d/ohne.exe"
ausgabe=$(UNSIGNED=1 bash "$signiere" "$d/ohne.exe")
[[ $ausgabe == UNSIGNED:*ohne-UNSIGNED.exe* ]] || fehler "no plain word about the missing signature: $ausgabe"
cmp -s "$programm" "$d/ohne-UNSIGNED.exe" || fehler "the unsigned file was changed"
[ ! -e "$d/ohne.exe" ] || fehler "the unsigned file keeps the release's name"

# A test root, and below it the signer's certificate (code signing), an
# expired one, one for another purpose and the time-stamp service's.
cd "$d"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=Vantiro Test Root" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout wurzel.key -out wurzel.pem 2>/dev/null
mkdir -p ca/neu && : >ca/index.txt && echo 1000 >ca/serial
cat >ca.cnf <<CNF
[ ca ]
default_ca = test
[ test ]
dir = $d/ca
database = \$dir/index.txt
new_certs_dir = \$dir/neu
serial = \$dir/serial
default_md = sha256
policy = frei
unique_subject = no
[ frei ]
commonName = supplied
[ signieren ]
extendedKeyUsage = codeSigning
keyUsage = critical,digitalSignature
[ server ]
extendedKeyUsage = serverAuth
keyUsage = critical,digitalSignature
[ zeit ]
extendedKeyUsage = critical,timeStamping
keyUsage = critical,digitalSignature
CNF
zertifikat() { # NAME CN ERWEITERUNG VON BIS
  openssl req -newkey rsa:2048 -nodes -subj "/CN=$2" -keyout "$1.key" -out "$1.csr" 2>/dev/null
  openssl ca -batch -config ca.cnf -cert wurzel.pem -keyfile wurzel.key -extensions "$3" -startdate "$4" \
    -enddate "$5" -in "$1.csr" -out "$1.pem" >/dev/null 2>&1
}
von=$(date -u -d '-1 day' +%Y%m%d%H%M%SZ)
bis=$(date -u -d '+2 days' +%Y%m%d%H%M%SZ)
zertifikat signer "Vantiro Test Signer" signieren "$von" "$bis"
zertifikat abgelaufen "Vantiro Expired Signer" signieren 20250101000000Z 20250201000000Z
zertifikat server "Vantiro Server" server "$von" "$bis"
mkdir tsa
zertifikat tsa/tsa "Vantiro Test TSA" zeit "$von" "$bis"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=Vantiro Self-Signed" \
  -addext "extendedKeyUsage=codeSigning" -keyout selbst.key -out selbst.pem 2>/dev/null
cat signer.pem wurzel.pem >kette.pem

# A local RFC 3161 service (openssl ts).
echo 01 >tsa/serial
printf '%s\n' "[ tsa ]" "default_tsa = test_tsa" "[ test_tsa ]" "serial = $d/tsa/serial" "signer_digest = sha256" \
  "default_policy = 1.2.3.4.1" "digests = sha256, sha384, sha512" "accuracy = secs:1" "ess_cert_id_alg = sha256" \
  >tsa/tsa.cnf
node "$quelle/tests/app/zeitstempel.mjs" "$d/tsa" &
tsa=$!
trap 'kill $tsa 2>/dev/null; rm -rf "$d"' EXIT
for _ in $(seq 100); do [ -s tsa/port ] && break; sleep 0.1; done
[ -s tsa/port ] || fehler "the time-stamp service did not start"
zeit="http://127.0.0.1:$(cat tsa/port)"
# A port nobody listens on: the first of two services that does not answer.
tot="http://127.0.0.1:$(node -e 's=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')"

# The software token, with the signer's key (and the others' for the refusals).
export SOFTHSM2_CONF="$d/softhsm2.conf"
mkdir token
printf 'directories.tokendir = %s/token\nobjectstore.backend = file\nlog.level = ERROR\n' "$d" >"$SOFTHSM2_CONF"
softhsm2-util --init-token --free --label vantiro --pin 2468 --so-pin 13579 >/dev/null
nummer=1
for name in signer abgelaufen selbst; do
  openssl pkcs8 -topk8 -nocrypt -in "$name.key" -out "$name.p8"
  softhsm2-util --import "$name.p8" --token vantiro --label "$name" --id "0$nummer" --pin 2468 >/dev/null
  nummer=$((nummer + 1))
done
printf 2468 >pin
modul=$(ls /usr/lib/softhsm/libsofthsm2.so /usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so 2>/dev/null | head -n 1)
[ -n "$modul" ] || fehler "SoftHSM's PKCS#11 module is not installed (scripts/setup.sh installs softhsm2)"

mit_token() { # DATEI SCHLUESSEL ZERTIFIKATE [weitere Einstellungen]
  local datei=$1 name=$2 kette=$3; shift 3
  env VANTIRO_PKCS11_MODUL="$modul" VANTIRO_PKCS11_SCHLUESSEL="pkcs11:token=vantiro;object=$name;type=private" \
    VANTIRO_ZERTIFIKATE="$kette" VANTIRO_ZERTIFIKAT_PASSWORT_DATEI="$d/pin" "$@" bash "$signiere" "$datei"
}

# The token's key signs; the first time-stamp service does not answer, the
# second does. The file verifies with its time stamp, against the test roots.
cp "$programm" vantiro-fuer-OBS.exe
mit_token vantiro-fuer-OBS.exe signer kette.pem VANTIRO_ZEITSTEMPEL="$tot $zeit" VANTIRO_TEST_WURZELN="$d/wurzel.pem" \
  >ausgabe.txt 2>&1 || { cat ausgabe.txt; fehler "the token's key did not sign"; }
grep -q "^signed and verified: " ausgabe.txt || { cat ausgabe.txt; exit 1; }
osslsigncode verify -CAfile wurzel.pem -TSA-CAfile wurzel.pem -in vantiro-fuer-OBS.exe >pruefung.txt 2>&1 ||
  { cat pruefung.txt; fehler "the signed program does not verify"; }
grep -q "^Signature verification: ok" pruefung.txt || { cat pruefung.txt; exit 1; }
grep -q "^Timestamp Server Signature verification: ok" pruefung.txt ||
  { cat pruefung.txt; fehler "the signature carries no time stamp that verifies"; }
grep -q "Subject: /CN=Vantiro Test Signer" pruefung.txt || { cat pruefung.txt; fehler "not the token's certificate"; }
# The description, as stored in the signature: the program info's name
# ([0] of SpcSpOpusInfo) in the ASCII form ([1]) with ASCII bytes only.
grep -q "Text description: Vantiro fuer OBS$" pruefung.txt || { cat pruefung.txt; fehler "the description reads back wrong"; }
osslsigncode extract-signature -in vantiro-fuer-OBS.exe -out signatur.der >/dev/null
name_hex=$(printf 'Vantiro fuer OBS' | od -An -tx1 | tr -d ' \n')
od -An -tx1 -v signatur.der | tr -d ' \n' | grep -q "a0128110$name_hex" ||
  fehler "the description is not stored as the plain ASCII form of the program's name"

# An older certificate's PKCS#12 file signs too (password with a blank).
cp "$programm" pkcs12.exe
printf 'ein Passwort mit Leerzeichen' >passwort
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile wurzel.pem -passout file:passwort -out signer.p12
VANTIRO_ZERTIFIKAT="$d/signer.p12" VANTIRO_ZERTIFIKAT_PASSWORT_DATEI="$d/passwort" VANTIRO_ZEITSTEMPEL="$zeit" \
  VANTIRO_TEST_WURZELN="$d/wurzel.pem" bash "$signiere" pkcs12.exe >ausgabe.txt 2>&1 ||
  { cat ausgabe.txt; fehler "the PKCS#12 file did not sign"; }
osslsigncode verify -CAfile wurzel.pem -TSA-CAfile wurzel.pem -in pkcs12.exe >/dev/null 2>&1 || fehler "PKCS#12: no verify"

# Refusals: each file is removed, the reason says that it does not verify,
# and osslsigncode's own line tells why.
#   name          key          certificate chain  roots          osslsigncode's reason
faelle=(
  "selbst       selbst       selbst.pem         $d/wurzel.pem  self-signed|unable to get local issuer"
  "abgelaufen   abgelaufen   abgelaufen.pem     $d/wurzel.pem  certificate has expired"
  "server       signer       server.pem         $d/wurzel.pem  Unsupported Signer's certificate purpose"
  "ohne-wurzeln signer       kette.pem          -              unable to get local issuer|self-signed"
)
for fall in "${faelle[@]}"; do
  read -r name schluessel kette wurzeln warum <<<"$fall"
  if [ "$name" = server ]; then
    # The server certificate's key is not on the token: signed from a file.
    cp "$programm" "$name.exe"
    openssl pkcs12 -export -inkey server.key -in server.pem -passout file:passwort -out server.p12
    lauf=(env VANTIRO_ZERTIFIKAT="$d/server.p12" VANTIRO_ZERTIFIKAT_PASSWORT_DATEI="$d/passwort"
      VANTIRO_ZEITSTEMPEL="$zeit" VANTIRO_TEST_WURZELN="$d/wurzel.pem" bash "$signiere" "$name.exe")
  else
    cp "$programm" "$name.exe"
    einstellungen=(VANTIRO_ZEITSTEMPEL="$zeit")
    [ "$wurzeln" = - ] || einstellungen+=(VANTIRO_TEST_WURZELN="$wurzeln")
    lauf=(mit_token "$name.exe" "$schluessel" "$kette" "${einstellungen[@]}")
  fi
  if "${lauf[@]}" >"$name.txt" 2>&1; then cat "$name.txt"; fehler "$name: a file that does not verify was kept"; fi
  [ ! -e "$name.exe" ] || fehler "$name: the refused file is still there"
  grep -q "does not verify against the root certificates" "$name.txt" || { cat "$name.txt"; fehler "$name: no reason"; }
  grep -qE "$warum" "$name.txt" || { cat "$name.txt"; fehler "$name: not refused for its own reason ($warum)"; }
done

# A certificate without a time-stamp service is refused too.
cp "$programm" ohne-zeit.exe
if mit_token ohne-zeit.exe signer kette.pem VANTIRO_TEST_WURZELN="$d/wurzel.pem" 2>nein.txt >/dev/null; then
  fehler "a signature without a time stamp was not refused"
fi
grep -q "No time-stamp service" nein.txt || { cat nein.txt; exit 1; }

# One byte of the program's code changed after signing (at 4 KiB, inside the
# first section): the signature no longer holds.
cp vantiro-fuer-OBS.exe veraendert.exe
alt=$(od -An -tu1 -j4096 -N1 veraendert.exe | tr -d ' ')
printf "\\$(printf %o $(( alt ^ 0xff )))" | dd of=veraendert.exe bs=1 seek=4096 conv=notrunc status=none
cmp -s vantiro-fuer-OBS.exe veraendert.exe && fehler "the byte did not change"
if osslsigncode verify -CAfile wurzel.pem -TSA-CAfile wurzel.pem -in veraendert.exe >pruefung2.txt 2>&1; then
  cat pruefung2.txt
  fehler "a changed program still verifies"
fi
echo "signed through a token and a PKCS#12 file and verified; refused: self-signed, expired, wrong purpose, test roots not given, no time stamp, a changed byte"
