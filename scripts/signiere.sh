#!/bin/bash
# Signs a Windows program file with Authenticode (osslsigncode), in place, and
# keeps it only once its signature and time stamp verify.
#   signiere.sh PROGRAMM
# The key is either on a hardware token or cloud HSM (every code-signing
# certificate issued since June 2023), reached through its PKCS#11 module:
#   VANTIRO_PKCS11_MODUL        the token's PKCS#11 module (a .so file)
#   VANTIRO_PKCS11_SCHLUESSEL   the key's PKCS#11 URI ("pkcs11:token=…;object=…")
#   VANTIRO_PKCS11_ZERTIFIKAT   the certificate's PKCS#11 URI in the token, or
#   VANTIRO_ZERTIFIKATE         a PEM file with the certificate and its chain
# or, for an older certificate, a PKCS#12 file outside the repository:
#   VANTIRO_ZERTIFIKAT          its path
# The password of the PKCS#12 file or the token's PIN (where the token asks):
#   VANTIRO_ZERTIFIKAT_PASSWORT  in the environment, or
#   VANTIRO_ZERTIFIKAT_PASSWORT_DATEI  a file holding it
# The time stamp:
#   VANTIRO_ZEITSTEMPEL         one or more RFC 3161 addresses, separated by
#                               spaces, tried in turn
# A signature without a time stamp stops verifying when the certificate
# expires, so both are required. Windows' Smart App Control blocks unsigned
# programs outright and SmartScreen warns on each new unsigned file, and both
# treat a signature that does not chain to a real root as none: the signed
# file is verified against the system's root certificates (the certificate's
# code-signing purpose and its validity at the time stamp included) and
# removed unless it verifies. Only VANTIRO_TEST_WURZELN (a PEM file of roots,
# for tests) replaces the system's roots. Only with UNSIGNED=1 (a build for
# tests) does a file stay unsigned, renamed to …-UNSIGNED.exe so that it
# cannot pass for a release.
set -euo pipefail
programm=$1
# Whatever fails below, no unsigned or unverified file keeps the release's name.
trap 'rm -f "$programm"' ERR
nein() { rm -f "$programm"; echo "$*" >&2; exit 1; }

token=
if [ -n "${VANTIRO_PKCS11_MODUL:-}${VANTIRO_PKCS11_SCHLUESSEL:-}" ]; then token=1; fi
if [ -z "$token" ] && [ -z "${VANTIRO_ZERTIFIKAT:-}" ]; then
  if [ "${UNSIGNED:-}" = 1 ]; then
    ohne="${programm%.exe}-UNSIGNED.exe"
    mv -f "$programm" "$ohne"
    echo "UNSIGNED: $ohne carries no signature: for tests only, never for users"
    exit 0
  fi
  nein "No certificate: a program for users must be signed. Give the token's VANTIRO_PKCS11_MODUL," \
    "VANTIRO_PKCS11_SCHLUESSEL and VANTIRO_PKCS11_ZERTIFIKAT or VANTIRO_ZERTIFIKATE (or an older certificate's" \
    "PKCS#12 file as VANTIRO_ZERTIFIKAT), and VANTIRO_ZEITSTEMPEL; or UNSIGNED=1 for a build that is only for tests."
fi
if [ -n "$token" ] && [ -n "${VANTIRO_ZERTIFIKAT:-}" ]; then
  nein "Both a token (VANTIRO_PKCS11_…) and a PKCS#12 file (VANTIRO_ZERTIFIKAT) are given: give one."
fi
if [ -n "$token" ]; then
  [ -n "${VANTIRO_PKCS11_MODUL:-}" ] || nein "No PKCS#11 module: give VANTIRO_PKCS11_MODUL, the token's module file."
  [ -f "$VANTIRO_PKCS11_MODUL" ] || nein "The PKCS#11 module $VANTIRO_PKCS11_MODUL does not exist."
  [ -n "${VANTIRO_PKCS11_SCHLUESSEL:-}" ] ||
    nein "No key: give VANTIRO_PKCS11_SCHLUESSEL, the key's PKCS#11 URI (pkcs11:token=…;object=…)."
  if [ -z "${VANTIRO_PKCS11_ZERTIFIKAT:-}${VANTIRO_ZERTIFIKATE:-}" ]; then
    nein "No certificate: give VANTIRO_PKCS11_ZERTIFIKAT (its PKCS#11 URI in the token) or VANTIRO_ZERTIFIKATE" \
      "(a PEM file with the certificate and its chain)."
  fi
  case "$VANTIRO_PKCS11_SCHLUESSEL${VANTIRO_PKCS11_ZERTIFIKAT:-}" in
    *pin-value=*) nein "A PIN in a PKCS#11 URI ends up in the process list: give it as VANTIRO_ZERTIFIKAT_PASSWORT_DATEI." ;;
  esac
fi
zeitstempel=()
read -ra adressen <<<"${VANTIRO_ZEITSTEMPEL:-}"
for adresse in "${adressen[@]}"; do zeitstempel+=(-ts "$adresse"); done
if ((${#zeitstempel[@]} == 0)); then
  nein "No time-stamp service: give VANTIRO_ZEITSTEMPEL (one or more RFC 3161 addresses, the certificate's issuer's" \
    "first). Without a time stamp the signature stops verifying when the certificate expires."
fi
# The certificate, its chain and its password never lie in the repository.
quelle=$(cd "$(dirname "$0")/.." && pwd -P)
for datei in "${VANTIRO_ZERTIFIKAT:-}" "${VANTIRO_ZERTIFIKATE:-}" "${VANTIRO_ZERTIFIKAT_PASSWORT_DATEI:-}"; do
  [ -n "$datei" ] || continue
  voll=$(realpath -m "$datei")
  case "$voll/" in "$quelle"/*) nein "$datei lies inside the repository: keep it outside" ;; esac
done

# The password goes to osslsigncode through a file of this run only, never on
# a command line that other users can read.
geheim=$(mktemp)
trap 'rm -f "$geheim" "$programm.signiert" "$programm.pruefung"' EXIT
passwort=${VANTIRO_ZERTIFIKAT_PASSWORT:-}
if [ -n "${VANTIRO_ZERTIFIKAT_PASSWORT_DATEI:-}" ]; then passwort=$(<"$VANTIRO_ZERTIFIKAT_PASSWORT_DATEI"); fi
printf '%s' "$passwort" >"$geheim"
schluessel=()
if [ -n "$token" ]; then
  schluessel=(-pkcs11module "$VANTIRO_PKCS11_MODUL" -key "$VANTIRO_PKCS11_SCHLUESSEL")
  if [ -n "${VANTIRO_PKCS11_ZERTIFIKAT:-}" ]; then schluessel+=(-pkcs11cert "$VANTIRO_PKCS11_ZERTIFIKAT")
  else schluessel+=(-certs "$VANTIRO_ZERTIFIKATE"); fi
  if [ -n "$passwort" ]; then schluessel+=(-readpass "$geheim"); fi
else
  schluessel=(-pkcs12 "$VANTIRO_ZERTIFIKAT" -readpass "$geheim")
fi
# The consent prompt shows the description as the program's name, and
# osslsigncode stores it in the field's ASCII form: "ü" would come out garbled.
if ! osslsigncode sign "${schluessel[@]}" -h sha256 -n "Vantiro fuer OBS" "${zeitstempel[@]}" \
  -in "$programm" -out "$programm.signiert" >"$programm.pruefung" 2>&1; then
  cat "$programm.pruefung" >&2
  nein "Signing failed (above: osslsigncode's reason; a time-stamp service that did not answer is named there)."
fi

wurzeln=()
if [ -n "${VANTIRO_TEST_WURZELN:-}" ]; then
  echo "VANTIRO_TEST_WURZELN: verified against $VANTIRO_TEST_WURZELN instead of the system's roots: for tests only"
  wurzeln=(-CAfile "$VANTIRO_TEST_WURZELN" -TSA-CAfile "$VANTIRO_TEST_WURZELN")
fi
if ! osslsigncode verify "${wurzeln[@]}" -in "$programm.signiert" >"$programm.pruefung" 2>&1 ||
  ! grep -q "^Signature verification: ok" "$programm.pruefung" ||
  ! grep -q "^Timestamp Server Signature verification: ok" "$programm.pruefung"; then
  grep -E "verification|Verify error|Unsupported|expire|not available|Subject|Issuer" "$programm.pruefung" >&2 || true
  nein "The signed program does not verify against the root certificates (above: why). Windows would treat it as" \
    "unsigned: check that the certificate is a code-signing certificate of a public CA, valid at the time stamp," \
    "with its chain given, and that the time-stamp service is trusted too; the check fetches the certificates'" \
    "revocation lists, so it needs the network. The file was removed."
fi
mv -f "$programm.signiert" "$programm"
echo "signed and verified: $programm"
