#!/usr/bin/env bash
# The Windows Installer package under Wine's msiexec, in a fresh prefix
# (silent steps, /qn, without a display):
#  - without SKIPWEBVIEW2CHECK=1 the install is refused (Wine has no WebView2
#    runtime): status 1603 and nothing installed; with the basic interface
#    (/qb, on a virtual display) msiexec shows why;
#  - the package's runtime rule judges every install folder of
#    tests/packages/runtime_rule_cases.txt as the program does (an install
#    goes on without the property, or is refused), and reads the registry
#    places the program reads: not the 64-bit view of HKLM, not an empty value;
#  - an older package (built here, PELO_PACKAGE_VERSION=0.0.1, from a copy of
#    the program that differs by one byte) installs with SKIPWEBVIEW2CHECK=1;
#  - the package replaces it (major upgrade): one uninstall entry, of the new
#    version, and the installed program is the one in the new package, with
#    the installer code MSI, in Program Files\Vantorel Pelo; the Start-menu
#    shortcut starts it; the entry's values;
#  - the older package over the newer one is refused (status 1603) and
#    changes nothing, and with /qb msiexec says a newer version is installed;
#  - a rebuild of the same version (a new ProductCode) replaces it too;
#  - the entry's UninstallString with /qn removes the program, its folder,
#    the shortcut, the entry and our registry key, and keeps a user's profile
#    folder %LOCALAPPDATA%\com.vantorel.pelo.
#
# Usage: msi_test.sh <package.msi> <VantorelPelo.exe it was made from> <window_probe.exe> <work folder>
# The work folder is emptied first. Every Wine step has a time limit, and
# Wine and Xvfb are ended on exit (tests/win32/wine_display.sh).
set -uo pipefail
package=$(realpath "$1")
program=$(realpath "$2")
probe=$(realpath "$3")
source "$(dirname "$0")/fresh_wine.sh" "$4"
# (DISPLAY is unset: msiexec /qn opens no window; refused() brings a display)

fail=0
version=$(sed -n 's/^project(VantorelPelo VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")

# msiexec <arguments...>: Windows Installer's status (Wine passes on its low
# byte: 1603, the install failed, arrives as 67), once every Wine process is
# done: without the wait, a step now and then lost the Start-menu shortcut
# to work of the one before it that was still going on.
msiexec() {
  timeout 180 wine msiexec "$@" >"$tmp/wine.out" 2>&1
  local status=$?
  timeout 120 wineserver -w
  return $status
}
# refused <package> <arguments...>: the message msiexec /qb shows when it
# refuses the install (in $tmp/message), and the window's OK pressed; then
# msiexec's status.
refused() {
  local msi=$1 status
  shift
  timeout 30 wineserver -k >/dev/null 2>&1
  timeout 30 wineserver -w >/dev/null 2>&1
  start_display 1280x800x24
  timeout 180 wine msiexec /i "$msi" /qb "$@" >"$tmp/wine.out" 2>&1 &
  local installer=$!
  timeout 120 wine "$probe" dialog "Install Failed" 2>/dev/null | tr -d '\r' >"$tmp/message"
  sed 's/^/  /' "$tmp/message"
  local window
  window=$(xdotool search --name '^Install Failed$' 2>/dev/null | head -n 1)
  [ -z "$window" ] || { xdotool windowfocus "$window" 2>/dev/null; xdotool key Return 2>/dev/null; }
  wait "$installer"
  status=$?
  stop_display
  unset DISPLAY
  return $status
}
win_path() { timeout 60 winepath -w "$1" 2>/dev/null | tr -d '\r'; }
unix_path() { timeout 60 winepath -u "$1" 2>/dev/null | tr -d '\r'; }

uninstall_root='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# entries: the uninstall entries named "Vantorel Pelo", one key a line.
entries() {
  timeout 60 wine reg query "$uninstall_root" /s 2>/dev/null | tr -d '\r' |
    awk '/^HKEY_/ { key = $0 } /^ *DisplayName +REG_SZ +Vantorel Pelo$/ { print key }'
}
# reg_value <key> <name>: the data of one value, as "reg query" prints it.
reg_value() {
  timeout 60 wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 \{1,\}REG_[A-Z_]* \{1,\}//p"
}

program_files=$(timeout 60 wine cmd /c echo '%ProgramW6432%' 2>/dev/null | tr -d '\r')
install_win="$program_files\\Vantorel Pelo"
install_dir=$(unix_path "$install_win")
local_win=$(timeout 60 wine cmd /c echo '%LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
profile=$(unix_path "$local_win")/com.vantorel.pelo
# The all-users Start menu is where ProgramMenuFolder is in a per-machine
# install; Wine 8's msiexec puts the shortcut in the installing user's.
common_menu="$(unix_path "$(timeout 60 wine cmd /c echo '%ProgramData%' 2>/dev/null | tr -d '\r')")/Microsoft/Windows/Start Menu/Programs"
user_menu="$(unix_path "$(timeout 60 wine cmd /c echo '%APPDATA%' 2>/dev/null | tr -d '\r')")/Microsoft/Windows/Start Menu/Programs"
echo "installing into $install_win ($install_dir)"
[ -n "$program_files" ] && [ -n "$install_dir" ] || { echo "FAIL: the prefix names no Program Files folder"; exit 1; }

# The package's ProductCode, and the program it holds.
product_code=$(msiinfo export "$package" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p')
msiextract -C "$tmp/new" "$package" >/dev/null
new_program=$(find "$tmp/new" -name VantorelPelo.exe | head -n 1)
check "the package has a ProductCode ($product_code)" [ -n "$product_code" ]
check "the package holds VantorelPelo.exe" [ -n "$new_program" ]

# The older package: the same program with one byte added at its end (which
# Windows does not read), so the two installed files can be told apart.
cp "$program" "$tmp/older.exe"
printf '\0' >>"$tmp/older.exe"
older=$(PELO_PACKAGE_VERSION=0.0.1 PELO_PACKAGE_DIR="$tmp/older" bash "$root/scripts/package-msi.sh" "$tmp/older.exe" 2>"$tmp/older.log" | tail -n 1)
check "an older package (0.0.1) is made" [ -f "$older" ]
[ -f "$older" ] || cat "$tmp/older.log"
package_win=$(win_path "$package")
older_win=$(win_path "$older")

# --- the runtime check -----------------------------------------------------------
msiexec /i "$package_win" /qn
status=$?
check "without SKIPWEBVIEW2CHECK=1 the install is refused: no runtime (status 1603, got $status)" [ "$status" = 67 ]
check "the refused install leaves no program" [ ! -e "$install_dir" ]
check "the refused install leaves no uninstall entry" [ -z "$(entries)" ]
refused "$package_win"
status=$?
check "with /qb msiexec says the WebView2 Runtime is missing" \
  grep -q '^control=Static|Vantorel Pelo needs the Microsoft Edge WebView2 Runtime, which is not installed.*SKIPWEBVIEW2CHECK=1' "$tmp/message"
check "and ends with status 1603 once it is read (got $status)" [ "$status" = 67 ]

# --- the runtime rule -------------------------------------------------------------
# runtime_installed <where> <channel> <EBWebView>: installs with that one
# registry value (and removes the install again); "0" when the install went
# on, "67" when it was refused.
state_key='Microsoft\EdgeUpdate\ClientState'
runtime_installed() {
  timeout 60 wine reg add "$1\\$state_key\\$2" /v EBWebView /t REG_SZ /d "$3" /f >/dev/null 2>&1
  msiexec /i "$package_win" /qn
  local status=$?
  [ "$status" != 0 ] || msiexec /x "$package_win" /qn
  timeout 60 wine reg delete "$1\\$state_key\\$2" /f >/dev/null 2>&1
  echo "$status"
}
# The install folders (folder|counts|dll, "dll" makes the runtime's client
# DLL in the folder), each as the stable channel's per-user value.
while IFS='|' read -r folder _ dll; do
  [ "$dll" = dll ] || continue
  dir="$WINEPREFIX/drive_c/${folder#C:\\}"
  dir=${dir//\\//}
  mkdir -p "$dir/EBWebView/x64" && : >"$dir/EBWebView/x64/EmbeddedBrowserWebView.dll"
done <"$here/runtime_rule_cases.txt"
while IFS='|' read -r folder counts _; do
  want=67
  [ "$counts" = 1 ] && want=0
  got=$(runtime_installed 'HKCU\Software' '{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}' "$folder")
  check "runtime folder '$folder' counts: $counts (status $want, got $got)" [ "$got" = "$want" ]
done <"$here/runtime_rule_cases.txt"
# The registry places: the 32-bit view, HKCU as it is, HKLM under
# WOW6432Node; the native view of HKLM is not read.
# where|channel|EBWebView|status (0 installed, 67 refused)
while IFS='|' read -r where channel value want; do
  got=$(runtime_installed "$where" "$channel" "$value")
  check "EBWebView '$value' under $where $channel: status $want (got $got)" [ "$got" = "$want" ]
done <<'EOF'
HKCU\Software|{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}|C:\rt\120.0.2210.91|0
HKCU\Software|{65C35B14-6C1D-4122-AC46-7148CC9D6497}|C:\rt\b\86.0.616.0|0
HKLM\Software\WOW6432Node|{BE59E8FD-089A-411B-A3B0-051D9E417818}|C:\rt\d\86.1|0
HKLM\Software|{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}|C:\rt\120.0.2210.91|67
HKCU\Software|{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}||67
EOF
check "nothing is left installed" [ -z "$(entries)" ]

# --- older, then this version over it ---------------------------------------------
msiexec /i "$older_win" /qn SKIPWEBVIEW2CHECK=1
check "the older package installs with SKIPWEBVIEW2CHECK=1 (got status $?)" [ "$?" = 0 ]
check "its entry is 0.0.1" [ "$(reg_value "$(entries | head -n 1)" DisplayVersion)" = 0.0.1 ]
msiextract -C "$tmp/old" "$older" >/dev/null
check "the older package's program is installed" cmp -s "$install_dir/VantorelPelo.exe" "$(find "$tmp/old" -name VantorelPelo.exe | head -n 1)"

msiexec /i "$package_win" /qn SKIPWEBVIEW2CHECK=1
check "the package installs over the older one (got status $?)" [ "$?" = 0 ]
entries >"$tmp/entries"
sed 's/^/  entry: /' "$tmp/entries"
check "one uninstall entry is left" [ "$(wc -l <"$tmp/entries")" = 1 ]
key=$(head -n 1 "$tmp/entries")
check "it is the package's ({ProductCode} $product_code)" [ "${key##*\\}" = "$product_code" ]
check "the installed program is the new package's" cmp -s "$install_dir/VantorelPelo.exe" "$new_program"
code=$(python3 "$root/tools/bundle_marker.py" get "$install_dir/VantorelPelo.exe")
check "the installed program's installer code is MSI (got $code)" [ "$code" = MSI ]

# The shortcut: where it is, what it starts.
shortcut=""
for menu in "$common_menu" "$user_menu"; do
  [ -f "$menu/Vantorel Pelo.lnk" ] && { shortcut="$menu/Vantorel Pelo.lnk"; break; }
done
echo "  shortcut: ${shortcut:-none}"
check "the Start-menu shortcut is there" [ -n "$shortcut" ]
link=$(python3 "$here/shortcut.py" "$shortcut" 2>/dev/null)
check "the shortcut starts the installed program ($link)" [ "${link%%|*}" = "$install_win\\VantorelPelo.exe" ]

# The entry Windows Installer writes (DisplayIcon and EstimatedSize are left
# out: Wine 8 writes no DisplayIcon and a size of 0; Windows writes both).
while IFS='|' read -r name want; do
  got=$(reg_value "$key" "$name")
  check "uninstall value $name is '$want' (got '$got')" [ "$got" = "$want" ]
done <<EOF
DisplayName|Vantorel Pelo
DisplayVersion|$version
Publisher|Vantorel
InstallLocation|$install_win\\
UninstallString|MsiExec.exe /X$product_code
NoModify|0x1
NoRepair|0x1
EOF

# --- the older package over this one -------------------------------------------------
msiexec /i "$older_win" /qn SKIPWEBVIEW2CHECK=1
status=$?
check "installing the older package over the newer one is refused (status 1603, got $status)" [ "$status" = 67 ]
check "the entry is still the only one" [ "$(entries)" = "$key" ]
check "and of this version" [ "$(reg_value "$key" DisplayVersion)" = "$version" ]
check "the installed program is still the new package's" cmp -s "$install_dir/VantorelPelo.exe" "$new_program"
refused "$older_win" SKIPWEBVIEW2CHECK=1
status=$?
check "with /qb msiexec says a newer version is installed" \
  grep -qx 'control=Static|A newer version of Vantorel Pelo is already installed. Uninstall it first to install this older one.' "$tmp/message"
check "and ends with status 1603 once it is read (got $status)" [ "$status" = 67 ]

# --- a rebuild of the same version -----------------------------------------------------
# A new ProductCode of the same version replaces the installed one too.
rebuild=$(PELO_PACKAGE_DIR="$tmp/rebuild" bash "$root/scripts/package-msi.sh" "$program" 2>"$tmp/rebuild.log" | tail -n 1)
rebuild_code=$(msiinfo export "$rebuild" Property 2>/dev/null | tr -d '\r' | sed -n 's/^ProductCode\t//p')
check "a rebuild of $version has a ProductCode of its own ($rebuild_code)" \
  [ -n "$rebuild_code" -a "$rebuild_code" != "$product_code" ]
msiexec /i "$(win_path "$rebuild")" /qn SKIPWEBVIEW2CHECK=1
check "the rebuild installs over the installed package (got status $?)" [ "$?" = 0 ]
entries >"$tmp/entries"
check "one uninstall entry is left, the rebuild's" [ "$(cat "$tmp/entries")" = "${key%\\*}\\$rebuild_code" ]
key=$(head -n 1 "$tmp/entries")
check "the rebuild's shortcut is there" [ -f "$shortcut" ]

# --- uninstall, keeping the profile ---------------------------------------------------
mkdir -p "$profile/EBWebView"
echo kept >"$profile/EBWebView/Local State"
uninstall_string=$(reg_value "$key" UninstallString)
read -r -a uninstall_command <<<"$uninstall_string"
msiexec "${uninstall_command[@]:1}" /qn
check "'$uninstall_string /qn' ends with status 0 (got $?)" [ "$?" = 0 ]
check "the program folder is gone" [ ! -e "$install_dir" ]
check "the shortcut is gone" [ ! -e "$shortcut" ]
check "the uninstall entry is gone" [ -z "$(entries)" ]
check "our registry key is gone" eval '! timeout 60 wine reg query "HKLM\Software\Vantorel" >/dev/null 2>&1'
check "the profile folder stays" [ -f "$profile/EBWebView/Local State" ]
exit $fail
