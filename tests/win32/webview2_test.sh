#!/usr/bin/env bash
# The Windows executable against the stand-in WebView2 runtime under Wine on
# a virtual display. The stand-in is installed into a Wine prefix of this
# test the way the runtime's installer records a per-machine install
# (HKLM\SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate: Clients\{stable} "pv" and
# ClientState\{stable} "EBWebView" = the versioned folder, the client DLL in
# <folder>\EBWebView\x64), so that the executable's own loader finds it.
# Each scenario checks the stand-in's record of what the host did:
#  - shipped: environment (profile folder, browser arguments, options),
#    controller with options in a child host window, settings in order,
#    handlers, the bootstrap script first, the request filters, the first
#    navigation and the loading page served over the app origin; a
#    new-window request is handled (nothing opens); window.close() removes
#    the web view and leaves the main window;
#  - both transports: the remote page refused, the app origin answered, a
#    wrong key unanswered; a new document drops the old one's listeners;
#  - answers for a document that has gone: dropped by the host when it has
#    heard of the next document, run by no document when the engine has
#    committed it first (the stand-in's page runs only scripts for its own
#    document);
#  - a failed navigation to the app origin: the engine's error page under
#    that address is refused like a remote page, the next app page is not;
#  - file drops through OLE's own drag loop: the engine's drop acceptance
#    off, the page's drag events with paths and client positions, a text
#    drag refused without events;
#  - focus and fullscreen of the web view reach the window and the page; a
#    resized or moved window takes its web view along;
#  - a channel payload above the thresholds is parked and fetched back whole
#    over the custom protocol;
#  - a close request held by a Window-target listener, then let go: the
#    next close ends the program with status 0;
#  - an older runtime (no Environment10, ICoreWebView2_13 and later,
#    Controller4, Settings9): every fallback of the host, calls still work;
#  - a posted message that is not a string: no answer, nothing breaks;
#  - clearing the browsing data (asked at the host seam by the probe, as
#    the shipped access table grants it to no page): answered only once the
#    profile is done, with an error when it failed;
#  - a menu shortcut pressed while the page has the focus (the engine's
#    AcceleratorKeyPressed): the item's handler hears of it, other keys
#    stay the page's;
#  - controller options that come back empty or failed: a plain controller;
#  - the window closed while the engine starts: the program ends with 0;
#  - the page closes itself while a long call is answered: the answer's
#    objects stay on the UI thread;
#  - the browser process exits: a new controller in the same host window
#    (same settings, scripts, filters) loads the last committed address, the
#    new document's calls are answered and nothing of the old document
#    reaches it; when no controller can be made (from the old environment
#    nor a new one) the window shows a plain message; a new environment
#    makes it when the old one cannot; the fourth exit within a minute is
#    given up with the message; other kinds of failed process change nothing;
#  - a web view without settings, and a failing environment: the program
#    ends with status 101 and the runtime failure text.
# In every scenario the stand-in also checks that the host asks each of its
# handlers for its own interface and uses every object on the UI thread
# (any such fault is an ERROR line in its log).
#
# Usage: webview2_test.sh <VantorelPelo.exe> <EmbeddedBrowserWebView.dll> <work folder> <webview2 probe.exe>
# Every Wine step has a time limit; Wine and Xvfb are ended on exit.
set -uo pipefail
exe=$1
dll=$2
work=$3
probe=$4
source "$(dirname "$0")/wine_display.sh" "$work"
tmp=$wine_tmp

fail=0
stable='{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
version=130.0.2849.39
runtime_win="C:\\standin\\$version"
runtime="$WINEPREFIX/drive_c/standin/$version"
log="$runtime/standin.log"
scenario="$runtime/standin-scenario.txt"

install_standin() {
  mkdir -p "$runtime/EBWebView/x64"
  cp "$dll" "$runtime/EBWebView/x64/EmbeddedBrowserWebView.dll"
  local key='HKLM\SOFTWARE\Microsoft\EdgeUpdate'
  timeout 60 wine reg add "$key\\Clients\\$stable" /v pv /d "$version" /f /reg:32 >/dev/null 2>&1
  timeout 60 wine reg add "$key\\ClientState\\$stable" /v EBWebView /d "$runtime_win" /f /reg:32 >/dev/null 2>&1
  timeout 60 wineserver -w || true
}

# run_app <seconds>: starts the program, waits until the stand-in has played
# its scenario (or the program ended), leaves its pid in $app.
# run_app <seconds> [program arguments...]: the same for another program.
run_app() {
  local seconds=$1 program=${2:-$exe}
  shift $(($# < 2 ? $# : 2))
  rm -f "$log"
  timeout "$seconds" wine "$program" "$@" >"$tmp/stdout" 2>"$tmp/stderr" &
  app=$!
  for _ in $(seq 1 240); do
    grep -q '^scenario done' "$log" 2>/dev/null && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.25
  done
}

# in_order <pattern...>: the log holds lines matching the patterns (grep -E),
# in this order.
in_order() {
  local line=0 pattern found
  for pattern in "$@"; do
    found=$(tail -n +"$((line + 1))" "$log" | grep -n -m1 -E -- "$pattern" | cut -d: -f1)
    if [ -z "$found" ]; then echo "  missing after line $line: $pattern"; return 1; fi
    line=$((line + found))
  done
}

# no_error: the stand-in logged no ERROR line (a handler that does not answer
# its interface id, an object used off the UI thread, an over-release...).
no_error() {
  check "no ERROR line" bash -c "! grep '^ERROR' '$log'"
}
# end_run: the run left no ERROR line; its log is shown, Wine ended and
# the program waited for.
end_run() {
  no_error
  show_log
  timeout 30 wineserver -k >/dev/null 2>&1
  wait "$app" 2>/dev/null
}
show_stderr() { tr -d '\r' <"$tmp/stderr" | head -n 20 | sed 's/^/  stderr: /'; }

install_standin
start_display 1920x1080x24

echo "== shipped settings"
cat >"$scenario" <<'EOF'
request GET http://mirel.localhost/index.html
new-window https://example.com/popup
close
EOF
run_app 120
show_log() { tr -d '\r' <"$log" | cut -c1-160 | grep -v '^ ' | sed 's/^/  /'; }
show_log
check "environment from the installed runtime, check 1, the profile folder, on an STA thread" \
  grep -qE '^environment check=1 kind=0 userDataFolder=C:\\users\\[^\\]+\\AppData\\Local\\com\.vantorel\.pelo sta=1$' "$log"
check "browser arguments and options" in_order \
  '^options AdditionalBrowserArguments=--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required$' \
  '^options Language=en-US$' '^options AreBrowserExtensionsEnabled=0$' '^options ScrollBarStyle=0$'
check "controller with options, private mode off, in a child host window" in_order \
  '^controller-options IsInPrivateModeEnabled=0$' '^controller create with-options parent-class=PeloWebViewHost parent-is-child=1$'
check "appearance and settings in order" in_order \
  '^profile PreferredColorScheme=1$' \
  '^setting IsStatusBarEnabled=0$' '^setting AreDefaultContextMenusEnabled=1$' '^setting IsZoomControlEnabled=0$' \
  '^setting AreDevToolsEnabled=0$' '^setting IsScriptEnabled=1$' '^setting IsGeneralAutofillEnabled=1$' \
  '^setting IsPinchZoomEnabled=0$' '^setting IsSwipeNavigationEnabled=0$' '^setting IsNonClientRegionSupportEnabled=1$'
check "no user agent and no accelerator-key setting is written" bash -c "! grep -qE '^setting (UserAgent|AreBrowserAcceleratorKeysEnabled)' '$log'"
check "the bootstrap script first, then filters, then the first navigation" in_order \
  "^script Object\\.defineProperty\\(window, 'ipc', \\{ value: Object\\.freeze\\(\\{ postMessage: Function\\.prototype\\.call\\.bind\\(window\\.chrome\\.webview\\.postMessage, window\\.chrome\\.webview\\) \\}\\) \\}\\);$" \
  '^filter http://(ipc|mirel)\.\* context=0 sources=4294967295$' '^filter http://(ipc|mirel)\.\* context=0 sources=4294967295$' \
  '^navigate https://'
check "the first script is the bootstrap" \
  bash -c "grep -m1 '^script ' '$log' | grep -qF \"script Object.defineProperty(window, 'ipc',\""
check "sized to the main window, shown, focused" in_order '^controller Bounds=1280x800$' '^controller IsVisible=1$' '^controller MoveFocus=0$'
check "the first address is the configured one, not an app-origin page" grep -qE '^page request GET https://[^ ]* not-caught$' "$log"
check "the loading page comes from the app origin" in_order \
  '^page request GET http://mirel\.localhost/index\.html caught$' \
  '^response callback=- status=200 reason=OK headers=.*Content-Type: text/html body-bytes=[1-9]'
check "  with the web view's start origin allowed, before the type" \
  grep -qE '^response callback=- status=200 reason=OK headers=Access-Control-Allow-Origin: https://erp\.example\.com \| Content-Type: text/html' "$log"
check "a new-window request is handled and opens nothing" grep -qx 'new-window handled=1' "$log"
check "window.close() closes the web view" in_order '^page closes itself$' '^controller Close$'
check "the main window stays" test -n "$(xdotool search --name '^Vantorel Pelo$' 2>/dev/null | head -n 1)"
check "the program still runs" kill -0 "$app"
check "nothing was released too often" bash -c "! grep -q '^ERROR' '$log'"
timeout 30 wineserver -k >/dev/null 2>&1
wait "$app" 2>/dev/null

# wait_for <pattern>: until the log holds a line matching it (grep -E), with
# a time limit; false when it never came.
wait_for() {
  for _ in $(seq 1 120); do
    grep -qE -- "$1" "$log" 2>/dev/null && return 0
    kill -0 "$app" 2>/dev/null || break
    sleep 0.25
  done
  grep -qE -- "$1" "$log" 2>/dev/null
}

echo "== calls from the remote page and from the app origin, over both transports"
call='"cmd":"plugin:window|inner_size","payload":{}'
erp=https://erp.example.com
app_page=http://mirel.localhost/index.html
ipc_url='http://ipc.localhost/plugin%3Awindow%7Cinner_size'
wrong=0000000000wrongkey00
# $DOC is the document the stand-in's page shows as the line is played.
headers='Content-Type: application/json | Mirel-Document-Id: $DOC'
doc='"__MIREL_DOCUMENT_ID__":"$DOC"'
{
  echo "request POST $ipc_url | Origin: http://mirel.localhost | $headers | Mirel-Callback: 51 | Mirel-Error: 52 | Mirel-Invoke-Key: $wrong || {}"
  echo "message $app_page {$call,\"callback\":31,\"error\":32,$doc,\"__MIREL_INVOKE_KEY__\":\"$wrong\"}"
  echo "request POST $ipc_url | Origin: $erp | $headers | Mirel-Callback: 11 | Mirel-Error: 12 | Mirel-Invoke-Key: \$KEY || {}"
  echo "message $erp/pelo {$call,\"callback\":21,\"error\":22,$doc,\"__MIREL_INVOKE_KEY__\":\"\$KEY\"}"
  echo "request POST $ipc_url | Origin: http://mirel.localhost | $headers | Mirel-Callback: 61 | Mirel-Error: 62 | Mirel-Invoke-Key: \$KEY || {}"
  echo "message $app_page {$call,\"callback\":41,\"error\":42,$doc,\"__MIREL_INVOKE_KEY__\":\"\$KEY\"}"
} >"$scenario"
run_app 120
refusal='"Command plugin:window\|inner_size not allowed by ACL"'
check "the remote page is refused over the custom protocol" \
  wait_for '^response callback=11 status=200 reason=OK headers=.*Mirel-Response: error'
check "  with the refusal as JSON" grep -qE "^response body=$refusal\$" "$log"
check "the remote page is refused over the message transport" \
  wait_for "^execute window\.__MIREL_INTERNALS__\.runCallback\(22, $refusal\)\$"
check "the app origin is answered over the custom protocol" \
  wait_for '^response callback=61 status=200 reason=OK headers=.*Content-Type: application/json.*Mirel-Response: ok'
check "the app origin is answered over the message transport" \
  wait_for '^execute window\.__MIREL_INTERNALS__\.runCallback\(41, \{.*"width":1280'
check "custom-protocol responses allow every origin" \
  bash -c "! grep -E '^response callback=(11|61) ' '$log' | grep -vqF 'Access-Control-Allow-Origin: *'"
check "a wrong key gets no answer over the custom protocol" wait_for '^response callback=51 none$'
check "a wrong key gets no answer over the message transport" bash -c "! grep -qE 'runCallback\((31|32),' '$log'"
end_run

echo "== a new document drops the listeners of the old one"
listen='"cmd":"plugin:event|listen","payload":{"event":"tick","target":{"kind":"Any"},"handler":7}'
emit='"cmd":"plugin:event|emit","payload":{"event":"tick","payload":5}'
key="$doc,\"__MIREL_INVOKE_KEY__\":\"\$KEY\""
{
  echo "message $app_page {$listen,\"callback\":71,\"error\":72,$key}"
  echo "await runCallback(71, "
  echo "message $app_page {$emit,\"callback\":73,\"error\":74,$key}"
  echo "await payload: 5}"
  echo "content-loading $app_page"
  echo "message $app_page {$emit,\"callback\":75,\"error\":76,$key}"
  echo "await runCallback(75, "
} >"$scenario"
run_app 120
check "the listener is made" wait_for '^execute window\.__MIREL_INTERNALS__\.runCallback\(71, [0-9]+\)$'
check "the first emit reaches it" in_order "^execute .*fn\(\{event: 'tick', payload: 5\}" '^page commits '
check "the emit after the new document is answered" wait_for '^execute window\.__MIREL_INTERNALS__\.runCallback\(75, '
check "  and reaches no listener of the old document" \
  test "$(grep -c "fn({event: 'tick', payload: 5}" "$log")" = 1
end_run

echo "== answers for a document that has gone run nowhere"
# The host hears of the new document before the answers are ready: it drops
# them, a refusal too. The engine commits the next document before the host
# hears of it: the answer's script reaches that document, whose bridge runs
# none of it. Each time the next document's own call is answered in it.
title='"cmd":"plugin:window|set_title","payload":{"value":"x"}'
{
  echo "message $app_page {$call,\"callback\":301,\"error\":302,$key}"
  echo "message $app_page {$title,\"callback\":303,\"error\":304,$key}"
  echo "content-loading $app_page"
  echo "message $app_page {$call,\"callback\":305,\"error\":306,$key}"
  echo "await runCallback(305, "
  echo "message $app_page {$call,\"callback\":307,\"error\":308,$key}"
  echo "commit-unannounced $app_page"
  echo "wait 2000"
  echo "announce-loading"
  echo "message $app_page {$call,\"callback\":309,\"error\":310,$key}"
  echo "await runCallback(309, "
} >"$scenario"
run_app 120
check "the next document's own call is answered" wait_for '^execute window\.__MIREL_INTERNALS__\.runCallback\(305, \{.*"width":1280'
check "  and the answer and the refusal for the document before reach the engine nowhere" \
  bash -c "! grep -qE 'runCallback\((301|302|303|304),' '$log'"
check "an answer sent while the engine has the next document runs nothing there" \
  wait_for '^page runs nothing of a script for another document: .*runCallback\(307, '
check "  nor anywhere else" bash -c "! grep -qE '^execute .*runCallback\((307|308),' '$log'"
check "  and that document's own call is answered" wait_for '^execute window\.__MIREL_INTERNALS__\.runCallback\(309, \{.*"width":1280'
end_run

echo "== the engine's error page under the app origin is not an app page"
# A navigation to the app origin fails: the engine commits its own error
# page under that address, and what is posted from there is refused like a
# remote page's call. The next document of the app origin is answered again.
{
  echo "navigation-fails $app_page"
  echo "message $app_page {$call,\"callback\":201,\"error\":202,$key}"
  echo "await runCallback(20"
  echo "content-loading $app_page"
  echo "message $app_page {$call,\"callback\":203,\"error\":204,$key}"
  echo "await runCallback(203, "
} >"$scenario"
run_app 120
check "the error page's call is refused" wait_for "^execute window\.__MIREL_INTERNALS__\.runCallback\(202, $refusal\)\$"
check "  and not answered" bash -c "! grep -qE 'runCallback\(201,' '$log'"
check "the next app page's call is answered" \
  wait_for '^execute window\.__MIREL_INTERNALS__\.runCallback\(203, \{.*"width":1280'
end_run

echo "== file drops reach the page's drag events"
listen_drag() {  # listen_drag <event> <handler> <callback>
  echo "message $app_page {\"cmd\":\"plugin:event|listen\",\"payload\":{\"event\":\"mirel://drag-$1\",\"target\":{\"kind\":\"Any\"},\"handler\":$2},\"callback\":$3,\"error\":$(($3 + 1)),$key}"
  echo "await runCallback($3, "
}
{
  listen_drag enter 11 111
  listen_drag over 12 113
  listen_drag drop 13 115
  listen_drag leave 14 117
  echo "drag-text 60 40 some words"
  echo "wait 500"
  echo 'drop 100 80 C:\data\one.txt | C:\data\two words.txt'
  echo "await mirel://drag-drop'"
} >"$scenario"
run_app 120
drag_script() {  # drag_script <event> <payload>: the pattern of its script to the page's listeners
  printf '%s' "^execute .*fn\\(\\{event: 'mirel://drag-$1', payload: $2\\}"
}
paths='\["C:\\\\data\\\\one\.txt","C:\\\\data\\\\two words\.txt"\]'
check "the engine's own drop acceptance is switched off" grep -qx 'controller AllowExternalDrop=0' "$log"
check "the listeners are made" wait_for '^execute window\.__MIREL_INTERNALS__\.runCallback\(117, [0-9]+\)$'
check "a text drag is not accepted" wait_for '^drag result=0x00040100 effect=0$'
check "  and sends no event" bash -c "! sed -n '/page gets a text drag/,/page gets a file drag/p' '$log' | grep -q 'mirel://drag-'"
check "a file drag is accepted and dropped with the copy effect" wait_for '^drag result=0x00040100 effect=1$'
check "enter with both paths and the client position, over, then drop with both paths where the pointer let go" \
  wait_for "$(drag_script drop "\\{\"paths\":$paths,\"position\":\\{\"x\":107,\"y\":85\\}\\}")"
check "  in that order" in_order '^page gets a file drag' \
  "$(drag_script enter "\\{\"paths\":$paths,\"position\":\\{\"x\":100,\"y\":80\\}\\}")" \
  "$(drag_script over '\{"position":\{"x":100,"y":80\}\}')" \
  "$(drag_script over '\{"position":\{"x":107,"y":85\}\}')" \
  "$(drag_script drop "\\{\"paths\":$paths,\"position\":\\{\"x\":107,\"y\":85\\}\\}")"
check "  one enter, one drop, no leave" bash -c \
  "[ \$(grep -c \"mirel://drag-enter'\" '$log') = 1 ] && [ \$(grep -c \"mirel://drag-drop'\" '$log') = 1 ] && ! grep -q \"mirel://drag-leave'\" '$log'"
check "the engine's own drop target never saw a drag" bash -c "! grep -q '^engine drop target' '$log'"
end_run

echo "== focus, fullscreen, size and position between the window and its web view"
ask() {  # ask <command> <payload> <callback>: the app page calls a command over the message transport
  echo "message $app_page {\"cmd\":\"$1\",\"payload\":$2,\"callback\":$3,\"error\":$(($3 + 1)),$key}"
}
{
  ask plugin:event\|listen '{"event":"mirel://focus","target":{"kind":"Any"},"handler":31}' 121
  echo "await runCallback(121, "
  ask plugin:event\|listen '{"event":"mirel://blur","target":{"kind":"Any"},"handler":32}' 123
  echo "await runCallback(123, "
  echo "focus in"
  echo "focus out"
  echo "await mirel://blur'"
  echo "fullscreen on"
  ask plugin:window\|is_fullscreen '{}' 127
  echo "await runCallback(127, "
  echo "fullscreen off"
  ask plugin:window\|is_fullscreen '{}' 129
  echo "await runCallback(129, "
  ask plugin:event\|listen '{"event":"mirel://resize","target":{"kind":"Any"},"handler":33}' 131
  echo "await runCallback(131, "
  echo "resize-window 1000 700"
  echo "move-window 40 30"
  echo "await mirel://resize'"
} >"$scenario"
run_app 120
check "the web view gaining focus reports the window focused, losing it blurred" in_order '^web view focus in$' \
  '^web view focus out$' "^execute .*fn\\(\\{event: 'mirel://focus'" "^execute .*fn\\(\\{event: 'mirel://blur'"
check "the page taking the screen makes the window full screen" in_order '^page fullscreen on$' \
  '^execute window\.__MIREL_INTERNALS__\.runCallback\(127, true\)$'
check "  and giving it up leaves full screen" wait_for '^execute window\.__MIREL_INTERNALS__\.runCallback\(129, false\)$'
client=$(sed -n 's/^window client \([0-9]*x[0-9]*\)$/\1/p' "$log" | head -n 1)
check "a resized window fits the web view to its new client area ($client)" in_order '^the user resizes the window' \
  "^controller Bounds=${client:-none}\$" '^the user moves the window'
check "  and the page hears of it" wait_for "^execute .*fn\\(\\{event: 'mirel://resize', payload: \\{\"width\":${client%x*},\"height\":${client#*x}\\}"
check "a moved window tells the engine" in_order '^the user moves the window' '^controller NotifyParentWindowPositionChanged$'
end_run

echo "== a channel payload above the thresholds is fetched back whole over the custom protocol"
bytes=$(python3 -c 'print(",".join(str(i % 251) for i in range(48 * 48 * 4)))')
{
  echo "message $app_page {\"cmd\":\"plugin:image|new\",\"payload\":{\"rgba\":[$bytes],\"width\":48,\"height\":48},\"callback\":81,\"error\":82,$key}"
  echo "await runCallback(81, "
  echo "message $app_page {\"cmd\":\"plugin:image|rgba\",\"payload\":{\"rid\":\$R81},\"callback\":83,\"error\":84,$key}"
  echo "await Mirel-Channel-Id"
  echo "request POST http://ipc.localhost/plugin%3A__MIREL_CHANNEL__%7Cfetch | Origin: http://mirel.localhost | $headers | Mirel-Callback: 85 | Mirel-Error: 86 | Mirel-Invoke-Key: \$KEY | Mirel-Channel-Id: \$CHANNEL || null"
} >"$scenario"
rm -f "$runtime"/response-*.body
run_app 120
check "the image is made" wait_for '^execute window\.__MIREL_INTERNALS__\.runCallback\(81, [0-9]+\)$'
check "the answer is parked and the page told to fetch it" \
  wait_for "^execute window\.__MIREL_INTERNALS__\.invoke\('plugin:__MIREL_CHANNEL__\|fetch', null, \{ headers: \{ 'Mirel-Channel-Id': '[0-9]+' \} \}\)\.then\(\(response\) => window\.__MIREL_INTERNALS__\.runCallback\(83, response\)\)"
check "the fetch is answered with the payload as JSON" \
  wait_for '^response callback=85 status=200 reason=OK headers=.*Content-Type: application/json.* body-bytes=[1-9][0-9]{4}$'
check "  whole" cmp -s <(printf '[%s]' "$bytes") "$runtime/response-85.body"
end_run

echo "== a close request held by a listener of the window, then released, ends the program with 0"
# The shipped page may not destroy its window: it lets go by removing its
# listener, and the next close request closes the window.
{
  ask plugin:event\|listen '{"event":"mirel://close-requested","target":{"kind":"Window","label":"main"},"handler":21}' 91
  echo "await runCallback(91, "
  echo "close-window"
  echo "await mirel://close-requested'"
  ask plugin:event\|unlisten '{"event":"mirel://close-requested","eventId":$R91}' 93
  echo "await runCallback(93, "
  echo "close-window"
  echo "wait 5000"
} >"$scenario"
run_app 120
check "the listener is made" wait_for '^execute window\.__MIREL_INTERNALS__\.runCallback\(91, [0-9]+\)$'
check "the close request reaches the page" wait_for "^execute .*fn\\(\\{event: 'mirel://close-requested'"
check "  and the window stays open until the page lets it go" in_order '^the user closes the window$' \
  "mirel://close-requested'" '^page posts .*plugin:event\|unlisten' '^execute window\.__MIREL_INTERNALS__\.runCallback\(93, null\)$' \
  '^the user closes the window$'
timeout 60 tail --pid="$app" -f /dev/null
wait "$app"
status=$?
check "the program ends with status 0 (got $status)" [ "$status" = 0 ]
no_error
show_log
timeout 30 wineserver -k >/dev/null 2>&1

echo "== an older runtime: the host falls back where the newer interfaces are missing"
{
  echo "old-runtime"
  echo "request GET $app_page"
  ask plugin:window\|inner_size '{}' 151
  echo "await runCallback(15"
} >"$scenario"
run_app 120
check "the stand-in plays an older runtime" grep -q '^runtime old: ' "$log"
check "the controller is made without options" \
  grep -qxE 'controller create parent-class=PeloWebViewHost parent-is-child=1' "$log"
check "  and no controller options are asked for" bash -c "! grep -qE '^controller(-options| create with-options)' '$log'"
check "the plain request filters" in_order '^filter http://(ipc|mirel)\.\* context=0$' '^filter http://(ipc|mirel)\.\* context=0$'
check "  and none with source kinds" bash -c "! grep -q '^filter .* sources=' '$log'"
check "no AllowExternalDrop" bash -c "! grep -q '^controller AllowExternalDrop' '$log'"
check "no PreferredColorScheme" bash -c "! grep -q '^profile PreferredColorScheme' '$log'"
check "no IsNonClientRegionSupportEnabled" bash -c "! grep -q '^setting IsNonClientRegionSupportEnabled' '$log'"
check "the app page is served over the app origin" in_order \
  "^page request GET http://mirel\\.localhost/index\\.html caught\$" '^response callback=- status=200 reason=OK '
check "a message call is answered" wait_for '^execute window\.__MIREL_INTERNALS__\.runCallback\(151, \{.*"width":'
end_run

echo "== a message that is not a string gets no answer and breaks nothing"
{
  echo "message-not-string"
  ask plugin:window\|inner_size '{}' 161
  echo "wait 1000"
  echo "request POST $ipc_url | Origin: http://mirel.localhost | $headers | Mirel-Callback: 163 | Mirel-Error: 164 | Mirel-Invoke-Key: \$KEY || {}"
  echo "wait 1000"
} >"$scenario"
run_app 120
check "a later call over the custom protocol is answered" \
  wait_for '^response callback=163 status=200 reason=OK headers=.*Mirel-Response: ok'
check "the message gets no answer" bash -c "! grep -qE 'runCallback\((161|162),' '$log'"
check "the program still runs" kill -0 "$app"
end_run

echo "== clearing the browsing data is answered once the profile has done it"
for how in ok fails; do
  if [ "$how" = fails ]; then echo "clear-data-fails" >"$scenario"; else : >"$scenario"; fi
  run_app 120 "$probe" clear-data
  timeout 60 tail --pid="$app" -f /dev/null
  wait "$app" 2>/dev/null
  answer=$(tr -d '\r' <"$tmp/stdout")
  if [ "$how" = ok ]; then
    check "the profile clears and completes" in_order '^profile ClearBrowsingDataAll$' \
      '^profile ClearBrowsingDataAll completes 0x00000000$'
    check "  then the call is answered ($answer)" [ "$answer" = "clear-data ok" ]
  else
    check "a failed clearing: the profile clears and fails" in_order '^profile ClearBrowsingDataAll$' \
      '^profile ClearBrowsingDataAll completes 0x80004005$'
    check "  then the call is answered with an error ($answer)" grep -qE '^clear-data error: WebView2 error: .+' <<<"$answer"
  fi
  no_error
  show_log
  timeout 30 wineserver -k >/dev/null 2>&1
done

echo "== a menu shortcut pressed while the page has the keyboard focus"
menu='{"kind":"Menu","options":{"items":[{"text":"Edit","items":[{"id":"k-item","text":"Find","accelerator":"CmdOrCtrl+K","handler":"__CHANNEL__:77"}]}]}}'
{
  ask plugin:menu\|new "$menu" 181
  echo "await runCallback(181, "
  ask plugin:menu\|set_as_window_menu '{"rid":$R181[0]}' 183
  echo "await runCallback(183, "
  echo "key 75 ctrl"
  echo "wait 2000"
  echo "key 76 ctrl"
  echo "wait 2000"
} >"$scenario"
run_app 120
check "the menu is the window's" wait_for '^execute window\.__MIREL_INTERNALS__\.runCallback\(183, null\)$'
check "Ctrl+K is taken as the item's shortcut" grep -qx 'accelerator vk=75 handled=1' "$log"
check "  and the page hears of the item" in_order '^the user presses 75 ctrl$' \
  '^execute window\.__MIREL_INTERNALS__\.runCallback\(77, \{ message: "k-item", index: 0 \}\)$' '^the user presses 76 ctrl$'
check "Ctrl+L (no item) is left to the page" grep -qx 'accelerator vk=76 handled=0' "$log"
check "  and the page hears of no item" bash -c "! sed -n '/^the user presses 76 ctrl\$/,\$p' '$log' | grep -q 'runCallback(77, '"
end_run

for how in null fail; do
  echo "== controller options: $how"
  printf 'controller-options %s\nrequest GET %s\n' "$how" "$app_page" >"$scenario"
  run_app 120
  check "the stand-in's controller options: $how" grep -qE "^controller-options (none|fails)\$" "$log"
  check "a controller is made without options" \
    grep -qxE 'controller create parent-class=PeloWebViewHost parent-is-child=1' "$log"
  check "the first request is caught and answered" in_order \
    "^page request GET http://mirel\\.localhost/index\\.html caught\$" '^response callback=- status=200 reason=OK '
  check "the program still runs" kill -0 "$app"
  no_error
  show_log
  show_stderr
  timeout 30 wineserver -k >/dev/null 2>&1
  wait "$app" 2>/dev/null
done

echo "== the window closed while the engine starts: the program ends with 0"
printf 'close-during-create\n' >"$scenario"
run_app 120
timeout 60 tail --pid="$app" -f /dev/null
check "the program ended by itself" bash -c "! kill -0 $app 2>/dev/null"
timeout 30 wineserver -k >/dev/null 2>&1
wait "$app"
status=$?
check "the window was closed while the controller was made" \
  grep -qx 'the user closes the window while the controller is made' "$log"
check "the program ends with status 0 (got $status)" [ "$status" = 0 ]
check "standard error has no setup failure" bash -c "! grep -q 'Failed to setup app' '$tmp/stderr'"
no_error
show_log
show_stderr

echo "== the page closes itself while a long call is still being answered"
# An 8 MiB path: the answer comes well after window.close().
{
  echo "request POST http://ipc.localhost/plugin%3Apath%7Cnormalize | Origin: http://mirel.localhost | $headers | Mirel-Callback: 191 | Mirel-Error: 192 | Mirel-Invoke-Key: \$KEY || {\"path\":\"\$PAD8388608\"}"
  echo "close"
  echo "wait 3000"
} >"$scenario"
rm -f "$runtime"/response-*.body
run_app 120
check "the request is caught, then the page closes itself" in_order \
  '^page request POST http://ipc\.localhost/plugin%3Apath%7Cnormalize caught$' '^page closes itself$' '^controller Close$'
check "  before the answer came" bash -c "! sed -n '1,/^page closes itself\$/p' '$log' | grep -q '^response callback=191 '"
check "the program still runs" kill -0 "$app"
end_run

echo "== the browser process exits: a new web view in the same window"
# The runtime closes the web view when its browser process ends. The host
# makes a new one in the same host window, with the same settings, scripts
# and filters, loads the address of the last document the old one committed,
# and the new document hears nothing meant for the old one: not the answer
# of a call still on its way (an 8 MiB path), not its listeners' events.
second=http://mirel.localhost/index.html?second
{
  echo "content-loading $second"
  ask plugin:event\|listen '{"event":"tick","target":{"kind":"Any"},"handler":7}' 401
  echo "await runCallback(401, "
  ask plugin:path\|normalize '{"path":"$PAD8388608"}' 403
  echo "process-failed 0"
  echo "await-new-webview"
  ask plugin:event\|emit '{"event":"tick","payload":5}' 405
  echo "await runCallback(405, "
  ask plugin:window\|title '{"label":"main"}' 407
  echo "await runCallback(407, "
  echo "show-host-window"
  echo "wait 3000"
} >"$scenario"
run_app 180
check "the host listens for failed processes" grep -qx 'handler ProcessFailed' "$log"
check "the browser process exits, then a new controller is made and set up as the first" in_order \
  '^process failed kind=0$' '^controller-options IsInPrivateModeEnabled=0$' \
  '^controller create with-options parent-class=PeloWebViewHost parent-is-child=1$' '^controller made in window ' \
  '^setting IsStatusBarEnabled=0$' '^setting IsNonClientRegionSupportEnabled=1$' '^handler ProcessFailed$' \
  "^script Object\\.defineProperty\\(window, 'ipc'," \
  '^filter http://(ipc|mirel)\.\* context=0 sources=4294967295$' '^filter http://(ipc|mirel)\.\* context=0 sources=4294967295$' \
  '^navigate http://mirel\.localhost/index\.html\?second$' '^controller IsVisible=1$'
check "  with every page script again" bash -c \
  "[ \$(sed -n '1,/^process failed kind=0\$/p' '$log' | grep -c '^script ') = \$(sed -n '/^process failed kind=0\$/,\$p' '$log' | grep -c '^script ') ]"
check "  in the same host window of the same top-level window" bash -c \
  "[ \$(grep -c '^controller made in window ' '$log') = 2 ] && [ \$(grep '^controller made in window ' '$log' | sort -u | wc -l) = 1 ]"
check "  and the old web view let go although the runtime had closed it" in_order '^process failed kind=0$' \
  '^closed web view: remove_ProcessFailed fails$' '^closed web view: controller Close fails$' '^controller create '
check "the new web view's page is a new document at the old address" \
  grep -qx "page commits $second (a new web view)" "$log"
check "a call of the new document is answered" wait_for "^execute .*runCallback\\(405, null\\)\$"
check "  by the window with the label main and the shell's title" \
  wait_for '^execute window\.__MIREL_INTERNALS__\.runCallback\(407, "Vantorel Pelo"\)$'
check "the old document's listener hears nothing of the new one" bash -c "! grep -q \"fn({event: 'tick'\" '$log'"
check "the old document's answer reaches no document" bash -c "! grep -qE 'runCallback\((403|404),' '$log'"
check "the window keeps its title and shows no message" in_order '^host window in top-level titled Vantorel Pelo$'
check "  and no message" bash -c "! grep -q '^host window child class=Static' '$log'"
check "the main window stays" test -n "$(xdotool search --name '^Vantorel Pelo$' 2>/dev/null | head -n 1)"
check "the program still runs" kill -0 "$app"
end_run

echo "== the browser process exits and no new web view can be made: the window says so"
# The old environment fails to make a controller, and so does a new one on
# the same profile folder: the window stays with a plain message.
printf 'fail-controllers 2\nprocess-failed 0\nawait-host-text The page could not be shown again\nshow-host-window\n' >"$scenario"
run_app 180
check "both tries fail: the old environment's, then a new environment's" in_order '^process failed kind=0$' \
  '^controller create fails$' '^environment check=1 ' '^controller create fails$'
check "the window shows why there is no page" \
  grep -qE '^host window child class=Static visible=1 text=The page could not be shown again: failed to create webview: WebView2 error: .+' "$log"
check "  in the same top-level window" grep -qx 'host window in top-level titled Vantorel Pelo' "$log"
check "the main window stays" test -n "$(xdotool search --name '^Vantorel Pelo$' 2>/dev/null | head -n 1)"
check "the program still runs" kill -0 "$app"
end_run

echo "== the browser process exits and the old environment makes no controller: a new environment does"
{
  echo "fail-controllers 1"
  echo "process-failed 0"
  echo "await-new-webview"
  ask plugin:window\|inner_size '{}' 411
  echo "await runCallback(411, "
} >"$scenario"
run_app 180
check "the old environment fails, a new one makes the controller in the same window" in_order \
  '^process failed kind=0$' '^controller create fails$' '^environment check=1 ' '^controller made in window '
check "  the same window" bash -c "[ \$(grep '^controller made in window ' '$log' | sort -u | wc -l) = 1 ]"
check "  and the first address loaded, as nothing was committed" in_order '^process failed kind=0$' '^navigate https://erp\.'
check "a call of the new document is answered" wait_for '^execute window\.__MIREL_INTERNALS__\.runCallback\(411, \{.*"width":1280'
end_run

echo "== a browser process that keeps exiting is given up"
{
  for _ in 1 2 3; do echo "process-failed 0"; echo "await-new-webview"; done
  echo "process-failed 0"
  echo "await-host-text The page could not be shown again"
  echo "show-host-window"
} >"$scenario"
run_app 240
check "three new web views, in the same window" bash -c \
  "[ \$(grep -c '^controller made in window ' '$log') = 4 ] && [ \$(grep '^controller made in window ' '$log' | sort -u | wc -l) = 1 ]"
check "the fourth exit within a minute makes none" bash -c "[ \$(grep -c '^controller create' '$log') = 4 ]"
check "  and the window says so" grep -qx \
  'host window child class=Static visible=1 text=The page could not be shown again: the browser process ended 4 times within 60 seconds' "$log"
check "the program still runs" kill -0 "$app"
end_run

echo "== other failed processes leave the web view as it is"
# A render process that exited or hangs is the runtime's to show (its error
# page, a reload mends it); the GPU, utility and other processes it starts
# again itself; a kind this host does not know changes nothing either.
{
  for kind in 1 2 3 4 6 9 42; do echo "process-failed $kind"; done
  ask plugin:window\|inner_size '{}' 421
  echo "await runCallback(421, "
  echo "wait 1000"
  echo "show-host-window"
} >"$scenario"
run_app 120
check "every failure reaches the host" bash -c "[ \$(grep -c '^process failed kind=' '$log') = 7 ]"
check "the web view answers calls" wait_for '^execute window\.__MIREL_INTERNALS__\.runCallback\(421, \{.*"width":1280'
check "  from the one controller, never closed nor made again" bash -c \
  "[ \$(grep -c '^controller create' '$log') = 1 ] && ! grep -q '^controller Close' '$log' && ! grep -q '^closed web view' '$log'"
check "  and no message" bash -c "! grep -q '^host window child class=Static' '$log'"
end_run

echo "== the web view gives no settings object"
printf 'settings-fail\n' >"$scenario"
run_app 120
wait "$app"
status=$?
check "the stand-in refused the settings" grep -qx 'settings fail' "$log"
check "the program ends with status 101 (got $status)" [ "$status" = 101 ]
check "standard error gives the runtime failure" \
  grep -qE '^Failed to setup app: failed to create webview: WebView2 error: .+' <(tr -d '\r' <"$tmp/stderr")
no_error
show_log
timeout 30 wineserver -k >/dev/null 2>&1

echo "== environment creation fails"
printf 'fail-environment\n' >"$scenario"
run_app 120
wait "$app"
status=$?
show_log
check "the stand-in's environment creation failed" grep -qx 'environment fails' "$log"
no_error
check "the program ends with status 101 (got $status)" [ "$status" = 101 ]
check "standard error gives the runtime failure" \
  grep -qE '^Failed to setup app: failed to create webview: WebView2 error: .+' <(tr -d '\r' <"$tmp/stderr")
if [ "$fail" != 0 ]; then
  echo "  standard error:"
  sed 's/^/    /' "$tmp/stderr"
fi
stop_display
exit $fail
