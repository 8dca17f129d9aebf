#!/usr/bin/env bash
# Authenticode signatures for the Windows packages (scripts/package-windows.sh,
# scripts/package-msi.sh), made with osslsigncode (SHA-256) when the builder
# has a code-signing certificate:
#
#   PELO_SIGN_PKCS12          the certificate with its key (.p12 / .pfx)
#   PELO_SIGN_PASSWORD_FILE   a file holding its password (first line)
#   PELO_SIGN_TIMESTAMP_URL   an RFC 3161 time-stamp server (optional; none
#                             is asked without it)
#
#   sign-windows.sh --check   status 0 when signing is set up and the password
#                             opens the certificate; 1 when neither variable
#                             is set; 2 otherwise
#   sign-windows.sh FILE...   signs each FILE in place (a program, an
#                             installer or an .msi)
#
# The password is only ever read from its file (osslsigncode -readpass,
# openssl -passin file:), never put on a command line or printed. A file is
# signed into a copy beside it that replaces it only once signed, so a
# failure leaves it as it was.
set -euo pipefail

die() { echo "sign-windows: $*" >&2; exit 2; }

p12=${PELO_SIGN_PKCS12:-}
password=${PELO_SIGN_PASSWORD_FILE:-}
if [ -z "$p12" ] && [ -z "$password" ]; then
  if [ "${1:-}" = --check ]; then
    exit 1
  fi
  die "nothing to sign with: PELO_SIGN_PKCS12 and PELO_SIGN_PASSWORD_FILE are not set"
fi
[ -n "$p12" ] || die "PELO_SIGN_PASSWORD_FILE is set but PELO_SIGN_PKCS12 is not"
[ -n "$password" ] || die "PELO_SIGN_PKCS12 is set but PELO_SIGN_PASSWORD_FILE is not"
[ -f "$p12" ] && [ -r "$p12" ] || die "cannot read the certificate file $p12 (PELO_SIGN_PKCS12)"
[ -f "$password" ] && [ -r "$password" ] || die "cannot read the password file $password (PELO_SIGN_PASSWORD_FILE)"
command -v osslsigncode >/dev/null || die "osslsigncode is not installed (scripts/install-deps.sh installs it)"
if ! openssl pkcs12 -in "$p12" -passin "file:$password" -noout >/dev/null 2>&1; then
  die "the password in $password does not open $p12 (wrong password, or not a PKCS#12 file)"
fi
[ "${1:-}" = --check ] && exit 0
[ $# -gt 0 ] || die "usage: sign-windows.sh --check | sign-windows.sh FILE..."

signed=""
trap 'rm -f "$signed"' EXIT
for file in "$@"; do
  [ -f "$file" ] || die "no file to sign at $file"
  signed=$(mktemp "$(dirname "$file")/.signing-XXXXXX")
  rm -f "$signed"  # osslsigncode writes it anew
  stamp=()
  [ -z "${PELO_SIGN_TIMESTAMP_URL:-}" ] || stamp=(-ts "$PELO_SIGN_TIMESTAMP_URL")
  if ! osslsigncode sign -pkcs12 "$p12" -readpass "$password" -h sha256 -n "Vantorel Pelo" \
      "${stamp[@]+"${stamp[@]}"}" -in "$file" -out "$signed" >"$signed.log" 2>&1; then
    sed 's/^/  /' "$signed.log" >&2
    rm -f "$signed.log"
    die "could not sign $file with $p12"
  fi
  rm -f "$signed.log"
  chmod --reference="$file" "$signed"
  mv -f "$signed" "$file"
  signed=""
done
