#!/usr/bin/env bash
# Signing the Windows packages (scripts/sign-windows.sh through the package
# commands), with a throw-away certificate authority and code-signing
# certificate made here with openssl:
#  - with PELO_SIGN_PKCS12 and PELO_SIGN_PASSWORD_FILE, the NSIS installer,
#    the uninstaller it writes, the MSI and the program in each are signed
#    (SHA-256) and "osslsigncode verify -CAfile <the CA>" passes for each;
#    the programs carry their installer codes (NSS, MSI);
#  - a copy of each with one byte changed fails verification;
#  - the signed program, installed by the signed installer under Wine,
#    passes the Windows smoke test (its window, the runtime-missing dialog,
#    status 101);
#  - without the variables nothing is signed and each command says so in
#    one line;
#  - a wrong password, or a password file that is not there, fails with a
#    message naming the file, and the output folder gets no new file;
#  - the password appears in no output.
#
# Usage: signing_test.sh <VantorelPelo.exe> <window_probe.exe> <work folder>
# The work folder is emptied first. Every Wine step has a time limit, and
# Wine and Xvfb are ended on exit (tests/win32/wine_display.sh).
set -uo pipefail
program=$(realpath "$1")
probe=$(realpath "$2")
source "$(dirname "$0")/fresh_wine.sh" "$3"
fail=0
version=$(sed -n 's/^project(VantorelPelo VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")

# --- a certificate authority and a code-signing certificate ------------------------
ca="$tmp/ca"
mkdir -m 700 "$ca"
password=$(openssl rand -hex 16)
printf '%s\n' "$password" >"$ca/password"
printf 'wrong-%s\n' "$(openssl rand -hex 8)" >"$ca/wrong"
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$ca/signer.ext"
{
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Vantorel Pelo test CA" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout "$ca/ca.key" -out "$ca/ca.pem" &&
  openssl req -newkey rsa:2048 -nodes -subj "/CN=Vantorel Pelo test signer" \
    -keyout "$ca/signer.key" -out "$ca/signer.csr" &&
  openssl x509 -req -days 2 -in "$ca/signer.csr" -CA "$ca/ca.pem" -CAkey "$ca/ca.key" -CAcreateserial \
    -extfile "$ca/signer.ext" -out "$ca/signer.pem" &&
  openssl pkcs12 -export -inkey "$ca/signer.key" -in "$ca/signer.pem" -certfile "$ca/ca.pem" \
    -passout "file:$ca/password" -out "$ca/signer.p12"
} >"$tmp/openssl.log" 2>&1 || { cat "$tmp/openssl.log"; echo "FAIL: openssl could not make the certificates"; exit 1; }

# Everything the package commands print goes to $tmp/said.log too, which
# must never hold the password.
: >"$tmp/said.log"
# package <script> <output folder> [VAR=value...]: runs a package command;
# its output in $tmp/out.log, its last line (the package) in $made.
package() {
  local script=$1 folder=$2
  shift 2
  env "$@" PELO_PACKAGE_DIR="$folder" timeout 300 bash "$root/scripts/$script" "$program" >"$tmp/out.log" 2>&1
  local status=$?
  cat "$tmp/out.log" >>"$tmp/said.log"
  made=$(tail -n 1 "$tmp/out.log")
  return $status
}
signed=(PELO_SIGN_PKCS12="$ca/signer.p12" PELO_SIGN_PASSWORD_FILE="$ca/password")

# verified <file>: osslsigncode's verdict on the file against our CA, SHA-256.
verified() {
  osslsigncode verify -CAfile "$ca/ca.pem" -in "$1" >"$tmp/verify.log" 2>&1 &&
    grep -q 'Message digest algorithm *: SHA256' "$tmp/verify.log"
}
# tampered <file> <text>: a copy of the file with the byte after <text> changed.
tampered() {
  python3 - "$1" "$2" "$tmp/tampered" <<'EOF'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(sys.argv[2].encode()) + len(sys.argv[2])
assert at >= len(sys.argv[2]), "no such text"
data[at] ^= 0x01
open(sys.argv[3], "wb").write(data)
EOF
  echo "$tmp/tampered"
}

# --- signed packages -------------------------------------------------------------------
out="$work/signed"
package package-windows.sh "$out" "${signed[@]}"
check "package-windows.sh signs (status $?)" [ $? = 0 ]
installer=$made
package package-msi.sh "$out" "${signed[@]}"
check "package-msi.sh signs (status $?)" [ $? = 0 ]
msi=$made
msiextract -C "$tmp/msi" "$msi" >/dev/null 2>&1
msi_program=$(find "$tmp/msi" -name VantorelPelo.exe | head -n 1)

# The uninstaller and the NSIS installer's program, as the installer
# installs them under Wine.
start_display 1280x800x24
timeout 180 wine "$installer" /S >"$tmp/wine.out" 2>&1
check "the signed installer installs under Wine (status $?)" [ $? = 0 ]
timeout 120 wineserver -w
stop_display
unset DISPLAY
install_dir="$(timeout 60 winepath -u "$(timeout 60 wine cmd /c echo '%LOCALAPPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null | tr -d '\r')/Programs/Vantorel Pelo"

# file|code it carries (none for the installers)|text the tampered copy changes
stub='This program cannot be run in DOS mode'
while IFS='|' read -r what file code text; do
  verified "$file"
  status=$?
  check "$what is signed and verifies against the CA (SHA-256)" [ $status = 0 ]
  [ $status = 0 ] || sed 's/^/  /' "$tmp/verify.log"
  if [ -n "$code" ]; then
    got=$(python3 "$root/tools/bundle_marker.py" get "$file")
    check "$what carries the installer code $code (got $got)" [ "$got" = "$code" ]
  fi
  check "$what with one byte changed fails verification" eval '! verified "$(tampered "$file" "$text")"'
done <<EOF
the NSIS installer|$installer||$stub
the MSI|$msi||Vantorel Pelo needs the
the MSI's program|$msi_program|MSI|$stub
the NSIS installer's program|$install_dir/VantorelPelo.exe|NSS|$stub
the uninstaller|$install_dir/uninstall.exe||$stub
EOF

bash "$root/tests/win32/smoke_test.sh" "$install_dir/VantorelPelo.exe" "$probe" "$work" | sed 's/^/  smoke: /'
check "the signed program passes the Windows smoke test under Wine" [ "${PIPESTATUS[0]}" = 0 ]

# --- without a certificate ---------------------------------------------------------------
for script in package-windows.sh package-msi.sh; do
  package "$script" "$work/unsigned"
  check "$script without the variables makes its package (status $?)" [ $? = 0 ]
  check "$script says in one line that it does not sign" [ "$(grep -c 'not signed' "$tmp/out.log")" = 1 ]
  check "$script's package is not signed" eval '! osslsigncode verify -CAfile "$ca/ca.pem" -in "$made" >/dev/null 2>&1'
done

# --- a wrong password, a missing password file ------------------------------------------
# Into the folder of the signed packages, which must stay as it is.
listing() { find "$out" -printf '%P %s %T@\n' | sort; }
listing >"$tmp/before"
# variable|its value|what the message must name
while IFS='|' read -r variable value named; do
  for script in package-windows.sh package-msi.sh; do
    package "$script" "$out" "${signed[@]}" "$variable=$value"
    check "$script with $variable=$value fails (status $?)" [ $? != 0 ]
    check "its message names $named" grep -qF "$named" "$tmp/out.log"
    sed 's/^/  /' "$tmp/out.log"
    check "the output folder has no new or changed file" diff "$tmp/before" <(listing)
  done
done <<EOF
PELO_SIGN_PASSWORD_FILE|$ca/wrong|$ca/wrong
PELO_SIGN_PASSWORD_FILE|$ca/missing|$ca/missing
PELO_SIGN_PKCS12|$ca/missing.p12|$ca/missing.p12
EOF

check "the password appears in no output" eval '! grep -qF "$password" "$tmp/said.log"'
check "the wrong password appears in no output" eval '! grep -qF "$(head -n 1 "$ca/wrong")" "$tmp/said.log"'
check "the packages' folder holds no key or password" \
  eval '[ -z "$(find "$out" -type f ! -name "VantorelPelo_${version}_x64*" -print -quit)" ]'
exit $fail
