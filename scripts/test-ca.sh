#!/usr/bin/env bash
# Makes the test CA and the certificates of the service stand-in (once):
#   ca.pem/ca.key       the CA the test builds trust
#   dienst.pem/.key     the stand-in's certificate for localhost and 127.0.0.1
#   fremd.pem/.key      a certificate from another CA, which must not be trusted
set -euo pipefail
ziel=$1
[ -f "$ziel/fremd.pem" ] && exit 0
mkdir -p "$ziel"
cd "$ziel"
neu() {  # name, CA name
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Vantiro Test $2" -keyout "$2.key" -out "$2.pem" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$1.key" -out "$1.csr" 2>/dev/null
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days 3650 -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}
neu dienst ca
neu fremd fremd-ca
