#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh prefix on a virtual display:
#  - the installer's manifest asks for no elevation;
#  - "setup.exe /S" installs without a window or a question: the program and
#    the uninstaller in %LOCALAPPDATA%\Programs\Vantorel Pelo, the Start-menu
#    shortcut to the program, the uninstaller's values under the user's
#    Uninstall key; the installed program carries the installer code NSS;
#  - the installed program starts as the Windows smoke test expects
#    (tests/win32/smoke_test.sh: its window, the runtime-missing dialog,
#    status 101);
#  - "uninstall.exe /S" removes all of it and leaves the user's profile
#    folder %LOCALAPPDATA%\com.vantorel.pelo; "uninstall.exe /S /REMOVEDATA"
#    after a second install removes the profile too;
#  - an install with its pages shows the runtime-missing message (Wine has
#    no WebView2 runtime).
#
# Usage: nsis_test.sh <setup.exe> <window_probe.exe> <work folder>
# The work folder is emptied first. Every Wine step has a time limit, and
# Wine and Xvfb are ended on exit (tests/win32/wine_display.sh).
set -uo pipefail
installer=$(realpath "$1")
probe=$(realpath "$2")
source "$(dirname "$0")/fresh_wine.sh" "$3"
# (DISPLAY is unset: only display_on gives the Wine steps a display)

fail=0
# Runs a Windows program and waits for everything it started (an uninstaller
# hands over to a copy of itself and returns at once).
wine_wait() {
  timeout 180 wine "$@" >"$tmp/wine.out" 2>&1
  local status=$?
  timeout 120 wineserver -w
  return $status
}

# The display for the steps that may open windows. Wine's steps between them
# (reg, winepath) run without one; a Wine server left from such a step is
# ended first, so the next programs do not join a desktop without a display.
display_on() {
  timeout 30 wineserver -k >/dev/null 2>&1
  timeout 30 wineserver -w >/dev/null 2>&1
  start_display 1280x800x24
}
display_off() {
  stop_display
  unset DISPLAY
}

# A Windows folder of the prefix as a path on this machine.
unix_path() { timeout 60 winepath -u "$1" 2>/dev/null | tr -d '\r'; }

key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.vantorel.pelo'
# reg_value <name>: the data of one value of the key, as "reg query" prints it.
reg_value() {
  timeout 60 wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 \{1,\}REG_[A-Z_]* \{1,\}//p"
}

local_win=$(timeout 60 wine cmd /c echo '%LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
appdata_win=$(timeout 60 wine cmd /c echo '%APPDATA%' 2>/dev/null | tr -d '\r')
install_win="$local_win\\Programs\\Vantorel Pelo"
install_dir=$(unix_path "$install_win")
shortcut="$(unix_path "$appdata_win")/Microsoft/Windows/Start Menu/Programs/Vantorel Pelo.lnk"
profile=$(unix_path "$local_win")/com.vantorel.pelo
echo "installing into $install_win ($install_dir)"
[ -n "$install_dir" ] && [ -d "$(dirname "$shortcut")" ] || { echo "FAIL: the prefix names no LocalAppData or Start-menu folder"; exit 1; }

install() {
  display_on
  wine_wait "$installer" /S
  check "the silent install ends with status 0 (got $?)" [ "$?" = 0 ]
  display_off
}

# --- the web-runtime rule the installer warns by ----------------------------------
# Install folders (tests/packages/runtime_rule_cases.txt: folder|counts|dll,
# where "dll" makes the runtime's client DLL in the folder), then the
# registry places the program reads, each alone.
makensis -V2 -WX -DPELO_OUTFILE="$tmp/rule.exe" -DPELO_INCLUDE="$root/resources/windows" \
  "$here/runtime_rule.nsi" >"$tmp/makensis.log" 2>&1 || { cat "$tmp/makensis.log"; exit 1; }
cut -d'|' -f1 "$here/runtime_rule_cases.txt" >"$tmp/values.txt"
cut -d'|' -f1,2 "$here/runtime_rule_cases.txt" >"$tmp/want.txt"
unix_of() {  # C:\a\b -> the prefix's path
  local rest=${1#C:\\}
  printf '%s/drive_c/%s' "$WINEPREFIX" "${rest//\\//}"
}
while IFS='|' read -r folder _ dll; do
  [ "$dll" = dll ] || continue
  dir="$(unix_of "$folder")"
  mkdir -p "$dir/EBWebView/x64" && : >"$dir/EBWebView/x64/EmbeddedBrowserWebView.dll"
done <"$here/runtime_rule_cases.txt"
state_key='Microsoft\EdgeUpdate\ClientState'
rule() {  # rule -> the rule's output
  rm -f "$tmp/rule.txt"
  wine_wait "$tmp/rule.exe" "/IN=$(winepath -w "$tmp/values.txt" 2>/dev/null)" "/OUT=$(winepath -w "$tmp/rule.txt" 2>/dev/null)"
  tr -d '\r' <"$tmp/rule.txt" 2>/dev/null
}
rule >"$tmp/got.txt"
head -n -1 "$tmp/got.txt" | diff "$tmp/want.txt" - >"$tmp/diff.txt"
check "the installer's rule judges every install folder as the program does" [ $? = 0 ]
sed 's/^/  /' "$tmp/diff.txt"
check "no runtime in the fresh prefix: the installer warns" [ "$(tail -n 1 "$tmp/got.txt")" = "installed|0" ]
# The 32-bit view: HKCU as it is, HKLM under WOW6432Node; the native view
# of HKLM is not read.
while IFS='|' read -r where channel value want; do
  timeout 60 wine reg add "$where\\$state_key\\$channel" /v EBWebView /t REG_SZ /d "$value" /f >/dev/null 2>&1
  got=$(rule | tail -n 1)
  timeout 60 wine reg delete "$where\\$state_key\\$channel" /f >/dev/null 2>&1
  check "EBWebView '$value' under $where $channel: installed|$want (got $got)" [ "$got" = "installed|$want" ]
done <<'EOF'
HKCU\Software|{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}|C:\rt\120.0.2210.91|1
HKCU\Software|{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}|C:\rt\j\130.0.2849.39|0
HKCU\Software|{65C35B14-6C1D-4122-AC46-7148CC9D6497}|C:\rt\b\86.0.616.0|1
HKLM\Software\WOW6432Node|{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}|C:\rt\d\86.1|1
HKLM\Software\WOW6432Node|{BE59E8FD-089A-411B-A3B0-051D9E417818}|C:\rt\g\86.0.615.99|0
HKLM\Software|{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}|C:\rt\120.0.2210.91|0
EOF

# --- install --------------------------------------------------------------------
# No elevation: the installer's manifest asks to run as the user who starts it.
level=$(wrestool -x --raw -t 24 "$installer" 2>/dev/null | grep -ao 'requestedExecutionLevel level="[A-Za-z]*"')
check "the installer asks for no elevation ($level)" [ "$level" = 'requestedExecutionLevel level="asInvoker"' ]

install
for f in VantorelPelo.exe uninstall.exe; do check "installed: $f" [ -f "$install_dir/$f" ]; done
check "the Start-menu shortcut is there" [ -f "$shortcut" ]
# The shortcut's target (its LinkInfo's local path) and its icon (the
# IconLocation string and index), read from the .lnk file.
link=$(python3 "$here/shortcut.py" "$shortcut")
echo "  shortcut: $link"
check "the shortcut starts the installed program and shows its icon" \
  [ "$link" = "$install_win\\VantorelPelo.exe|$install_win\\VantorelPelo.exe|0" ]
code=$(python3 "$root/tools/bundle_marker.py" get "$install_dir/VantorelPelo.exe")
check "the installed program's installer code is NSS (got $code)" [ "$code" = NSS ]

# The values of the Uninstall key: name, expected data.
size_kb=$(du -sk "$install_dir" | cut -f1)
while IFS='|' read -r name want; do
  got=$(reg_value "$name")
  check "Uninstall value $name is '$want' (got '$got')" [ "$got" = "$want" ]
done <<EOF
DisplayName|Vantorel Pelo
DisplayVersion|$(sed -n 's/^project(VantorelPelo VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
Publisher|Vantorel
DisplayIcon|$install_win\\VantorelPelo.exe,0
InstallLocation|$install_win
UninstallString|"$install_win\\uninstall.exe"
QuietUninstallString|"$install_win\\uninstall.exe" /S
NoModify|0x1
NoRepair|0x1
EOF
estimated=$(reg_value EstimatedSize)
check "EstimatedSize ($estimated KiB) is the installed files' size (about $size_kb KiB)" \
  python3 -c "import sys; e=int(sys.argv[1], 16); sys.exit(0 if abs(e - int(sys.argv[2])) <= 64 else 1)" "$estimated" "$size_kb"

# --- the installed program starts ------------------------------------------------
bash "$root/tests/win32/smoke_test.sh" "$install_dir/VantorelPelo.exe" "$probe" "$work" | sed 's/^/  smoke: /'
check "the installed program passes the Windows smoke test" [ "${PIPESTATUS[0]}" = 0 ]

# --- uninstall, keeping the profile ------------------------------------------------
mkdir -p "$profile/EBWebView"
echo kept >"$profile/EBWebView/Local State"
uninstall() {  # uninstall [options]
  display_on
  wine_wait "$install_dir/uninstall.exe" /S "$@"
  check "the silent uninstall${*:+ $*} ends with status 0 (got $?)" [ "$?" = 0 ]
  display_off
  check "the program folder is gone" [ ! -e "$install_dir" ]
  check "the shortcut is gone" [ ! -e "$shortcut" ]
  check "the Uninstall key is gone" eval '! timeout 60 wine reg query "$key" >/dev/null 2>&1'
}
uninstall
check "the profile folder stays" [ -f "$profile/EBWebView/Local State" ]

# --- install again, uninstall with the profile ---------------------------------------
install
check "installed again" [ -f "$install_dir/VantorelPelo.exe" ]
uninstall /REMOVEDATA
check "/REMOVEDATA removes the profile folder" [ ! -e "$profile" ]

# --- an install with its pages: the runtime-missing message ----------------------------
# Return on the directory page starts the install; the message box (titled
# "Vantorel Pelo Setup", the installer's own window has a space after it) must
# come up before the install ends, as Wine has no runtime.
display_on
timeout 180 wine "$installer" >"$tmp/wine.out" 2>&1 &
setup_window=""
for _ in $(seq 1 240); do
  setup_window=$(xdotool search --name '^Vantorel Pelo Setup' 2>/dev/null | head -n 1)
  [ -n "$setup_window" ] && break
  sleep 0.5
done
check "the installer's window appears" [ -n "$setup_window" ]
if [ -z "$setup_window" ]; then
  echo "  Wine said:"; sed 's/^/    /' "$tmp/wine.out"
  for id in $(xdotool search --name . 2>/dev/null); do echo "  window $id: $(xdotool getwindowname "$id" 2>/dev/null)"; done
else
  sleep 2  # its page is drawn and takes keys
  xdotool windowfocus "$setup_window" 2>/dev/null
  xdotool key Return 2>/dev/null
  timeout 120 wine "$probe" dialog "Vantorel Pelo Setup" 2>/dev/null | tr -d '\r' >"$tmp/message"
  sed 's/^/  /' "$tmp/message"
  check "the installer says the WebView2 Runtime is missing" \
    grep -q '^control=Static|Vantorel Pelo needs the Microsoft Edge WebView2 Runtime, which is not installed' "$tmp/message"
  check "the message has an OK button" grep -qx 'control=Button|OK' "$tmp/message"
fi
display_off
exit $fail
