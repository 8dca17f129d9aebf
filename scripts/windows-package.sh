# Sourced by the Windows package commands (scripts/package-windows.sh,
# scripts/package-msi.sh) from the checkout's top folder, after setting
#   name      the command's name, for its messages
#   tool      a program the package is made with (installed when missing)
# with the command's own arguments ([PROGRAM]). It sets
#   program   the VantorelPelo.exe to package (without an argument,
#             scripts/build-windows.sh builds build-win/ first)
#   out       the output folder: <program's folder>/packages or PELO_PACKAGE_DIR
#   version   the product version: CMakeLists.txt's, or PELO_PACKAGE_VERSION
#   stage     a folder for the pieces, removed on exit
#   signing   1 when the files are signed (scripts/sign-windows.sh), else 0,
#             and says which in one line
# Everything is made in the stage; only finished (and signed) files are moved
# into the output folder, so a failure leaves nothing new there.

fail() { echo "$name: $*" >&2; exit 1; }

program=${1:-}
if [ -z "$program" ]; then
  bash scripts/build-windows.sh
  program="${PELO_WIN_BUILD_DIR:-build-win}/VantorelPelo.exe"
fi
[ -f "$program" ] || fail "no program at $program"
command -v "$tool" >/dev/null || bash scripts/install-deps.sh  # the argument form skips the build command

if [ -n "${PELO_PACKAGE_VERSION:-}" ]; then
  version=$PELO_PACKAGE_VERSION
else
  version=$(sed -n 's/^project(VantorelPelo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  [ -n "$version" ] || fail "no version in CMakeLists.txt"
fi
# What Windows Installer takes as a product version: major and minor up to
# 255, the third part up to 65535.
if ! [[ $version =~ ^([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,5})$ ]] ||
   [ "${BASH_REMATCH[1]}" -gt 255 ] || [ "${BASH_REMATCH[2]}" -gt 255 ] || [ "${BASH_REMATCH[3]}" -gt 65535 ]; then
  fail "version '$version' is not x.y.z (x and y up to 255, z up to 65535)"
fi

signing=1
sign_status=0
bash scripts/sign-windows.sh --check || sign_status=$?
case $sign_status in
  0) echo "$name: signing with ${PELO_SIGN_PKCS12}" >&2 ;;
  1) signing=0; echo "$name: not signed (PELO_SIGN_PKCS12 and PELO_SIGN_PASSWORD_FILE are not set)" >&2 ;;
  *) exit 1 ;;
esac

out="${PELO_PACKAGE_DIR:-$(dirname "$program")/packages}"
mkdir -p "$out"
out=$(realpath "$out")

stage=$(mktemp -d)
partial=""
trap 'rm -rf "$stage" ${partial:+"$partial"}' EXIT

# stage_program CODE: the program as $stage/VantorelPelo.exe with the installer
# code CODE, written before it is signed.
stage_program() {
  cp "$program" "$stage/VantorelPelo.exe"
  python3 tools/bundle_marker.py set "$stage/VantorelPelo.exe" "$1"
  sign_file "$stage/VantorelPelo.exe"
}

# sign_file FILE: signs FILE in place when signing.
sign_file() {
  [ "$signing" = 0 ] || bash scripts/sign-windows.sh "$1"
}

# deliver FILE: moves a finished file of the stage into the output folder,
# under a temporary name first; prints where it went.
deliver() {
  local target="$out/$(basename "$1")"
  partial="$out/.$(basename "$1").part"
  cp "$1" "$partial"
  mv -f "$partial" "$target"
  partial=""
  echo "$target"
}
