#!/usr/bin/env bash
# The GTK web view against its settings record and its seam operations:
# creation errors, user agent, scripts off, zoom keys, proxy, profile folder,
# focus events, placement and auto-resize, zoom, background, page full
# screen, print dialog, clearing browsing data and closing the view.
set -euo pipefail
PROBE_EXE=$1
source "$(dirname "$0")/xvfb.sh"
source "$(dirname "$0")/webview_probe.sh"

# The page's inner size in CSS pixels, as the page reports it.
page_size() {
  probe_ask "eval window.ipc.postMessage('inner ' + innerWidth + 'x' + innerHeight)" '^message inner' | cut -d' ' -f3
}

# The colour of a screen pixel as "r,g,b".
pixel() {
  /usr/bin/python3 - "$1" "$2" <<'EOF'
import sys
import gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
pixbuf = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), int(sys.argv[1]), int(sys.argv[2]), 1, 1)
print(",".join(str(b) for b in pixbuf.get_pixels()[:3]))
EOF
}

echo "-- creation errors"
touch "$E2E_TMP/plain-file"
probe_start "{\"title\": \"probe\", \"dataDirectory\": \"$E2E_TMP/plain-file/profile\"}"
line=$(probe_wait '^error create' 1) || true
[ "$line" = "error create: Not a directory" ] || fail "unusable profile folder gave '$line'"
probe_stop 1
probe_start '{"title": "probe", "proxyUrl": "https://127.0.0.1:3128"}'
line=$(probe_wait '^error create' 1) || true
[ "$line" = "error create: Invalid proxy url" ] || fail "https proxy gave '$line'"
probe_stop 1

echo "-- user agent, scripts off, zoom keys, proxy, profile folder"
/usr/bin/python3 - "$E2E_TMP/proxy.port" >"$E2E_TMP/proxy.log" 2>&1 <<'EOF' &
import http.server, sys
class Proxy(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        print("proxied", self.path, flush=True)
        body = b"<html><body>through the proxy</body></html>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args): pass
server = http.server.HTTPServer(("127.0.0.1", 0), Proxy)
open(sys.argv[1], "w").write(str(server.server_address[1]))
server.serve_forever()
EOF
E2E_PIDS+=($!)
for _ in $(seq 1 50); do [ -s "$E2E_TMP/proxy.port" ] && break; sleep 0.1; done
port=$(cat "$E2E_TMP/proxy.port")
profile="$E2E_TMP/profiles/one"
probe_start "{\"title\": \"probe\", \"center\": true, \"width\": 800, \"height\": 600, \"zoomHotkeysEnabled\": true,
  \"userAgent\": \"ProbeAgent/1.0\", \"javascriptDisabled\": true, \"proxyUrl\": \"http://127.0.0.1:$port\",
  \"dataDirectory\": \"$profile\"}"
probe_window
# The page comes through the proxy; a script run before its document has
# committed goes with the blank one, so ask again until the page answers.
for _ in $(seq 1 100); do grep -q '^proxied' "$E2E_TMP/proxy.log" && break; sleep 0.1; done
line=
for _ in 1 2 3 4; do
  line=$(probe_ask "eval window.ipc.postMessage('agent ' + navigator.userAgent)" '^message agent' 2>/dev/null) && break
done
[ "$line" = "message agent ProbeAgent/1.0" ] || fail "user agent: '$line'"
grep -q '^message loaded' "$PROBE_OUT" && fail "the page's own script ran with javascriptDisabled"
[ -d "$profile" ] || fail "the profile folder $profile was not made"
xdotool windowfocus "$PROBE_WID"
sleep 0.3
xdotool key ctrl+plus
sleep 0.2
xdotool key ctrl+plus
sleep 0.3
[ "$(page_size)" = 640x480 ] || fail "two Ctrl+plus did not zoom to 125%: $(page_size)"
xdotool key ctrl+0
xdotool mousemove $((WIN_X + 400)) $((WIN_Y + 300))
xdotool keydown ctrl click 5 click 5 click 5 keyup ctrl
sleep 0.3
[ "$(page_size)" = 1066x800 ] || fail "Ctrl+0 and three Ctrl+wheel notches down did not zoom to 75%: $(page_size)"
probe_send "eval location.href = 'http://proxied.invalid/page'"
for _ in $(seq 1 50); do grep -q 'proxied http://proxied.invalid/page' "$E2E_TMP/proxy.log" && break; sleep 0.1; done
grep -q 'proxied http://proxied.invalid/page' "$E2E_TMP/proxy.log" || fail "the page load did not go through the proxy"
probe_stop

echo "-- focus, placement, zoom, background, full screen, print, close"
e2e_start_wm
probe_start '{"title": "probe", "center": true, "width": 800, "height": 600}'
probe_window
probe_wait '^message loaded' 15 >/dev/null || fail "the test page did not load"
source_start text other window
xdotool windowactivate --sync "$PROBE_WID"
sleep 0.3
probe_mark
xdotool windowactivate --sync "$(e2e_wait_window "drag source")"
probe_wait '^event focused false' 5 >/dev/null || fail "no unfocused event when another window took focus"
probe_mark
xdotool windowactivate --sync "$PROBE_WID"
probe_wait '^event focused true' 5 >/dev/null || fail "no focused event when the window came back"
source_stop
sleep 0.3

xdotool key ctrl+plus
sleep 0.3
[ "$(page_size)" = 800x600 ] || fail "zoom keys worked with zoomHotkeysEnabled off"

[ "$(probe_ask position '^position')" = "position 0,0" ] || fail "position of a view filling the window"
[ "$(probe_ask size '^size')" = "size 800x600" ] || fail "size of a view filling the window"
probe_ask "set_size 300 200" '^ok' >/dev/null
probe_ask "set_position 100 50" '^ok' >/dev/null
sleep 0.3
[ "$(page_size)" = 300x200 ] || fail "set_size: the page is $(page_size)"
[ "$(probe_ask size '^size')" = "size 300x200" ] || fail "size after set_size"
[ "$(probe_ask position '^position')" = "position 100,50" ] || fail "position after set_position"
probe_send "background 255 0 0 128"
probe_send "eval document.body.style.background = 'transparent'; document.getElementById('fs').style.display = 'none'"
sleep 0.5
[ "$(pixel $((WIN_X + 250)) $((WIN_Y + 150)))" = 255,0,0 ] || fail "background red with alpha 128 is not drawn opaque red"
[ "$(pixel $((WIN_X + 50)) $((WIN_Y + 25)))" != 255,0,0 ] || fail "the view covers the area left of its position"
probe_send "eval document.getElementById('fs').style.display = ''"
probe_ask "auto_resize 0" '^ok' >/dev/null
xdotool windowsize "$PROBE_WID" 900 650
sleep 0.5
[ "$(probe_ask size '^size')" = "size 300x200" ] || fail "a view without auto-resize changed size with the window"
probe_ask "auto_resize 1" '^ok' >/dev/null
xdotool windowsize "$PROBE_WID" 800 600
sleep 0.5
[ "$(probe_ask size '^size')" = "size 800x600" ] || fail "an auto-resizing view did not fill the resized window"
[ "$(probe_ask position '^position')" = "position 0,0" ] || fail "an auto-resizing view did not go back to 0,0"

line=$(probe_ask "zoom 0" '^(ok|error) zoom') || true
[ "$line" = "error zoom: the zoom factor must be a positive number" ] || fail "zoom 0 gave '$line'"
probe_ask "zoom 2" '^ok' >/dev/null
sleep 0.2
[ "$(page_size)" = 400x300 ] || fail "zoom 2: the page is $(page_size)"
probe_ask "zoom 1" '^ok' >/dev/null

probe_window
xdotool mousemove $((WIN_X + 50)) $((WIN_Y + 20)) click 1
for _ in $(seq 1 30); do [ "$(xwininfo -id "$PROBE_WID" | awk '/Width:/ {print $2}')" = 1920 ] && break; sleep 0.1; done
[ "$(xwininfo -id "$PROBE_WID" | awk '/Width:/ {print $2}')" = 1920 ] || fail "page full screen did not make the window full screen"
probe_send "eval document.exitFullscreen()"
for _ in $(seq 1 30); do [ "$(xwininfo -id "$PROBE_WID" | awk '/Width:/ {print $2}')" = 800 ] && break; sleep 0.1; done
[ "$(xwininfo -id "$PROBE_WID" | awk '/Width:/ {print $2}')" = 800 ] || fail "leaving page full screen did not restore the window"

probe_ask print '^ok print' >/dev/null || fail "print"
if dialog=$(e2e_wait_window Print); then
  xdotool windowactivate --sync "$dialog" key Escape 2>/dev/null || true
else
  fail "no print dialog"
fi

probe_ask "eval localStorage.setItem('kept', 'yes'); window.ipc.postMessage('stored')" '^message stored' >/dev/null
probe_ask clear '^ok clear' >/dev/null || fail "clear"
sleep 1
probe_send "eval location.reload()"
sleep 1
line=$(probe_ask "eval window.ipc.postMessage('stored ' + localStorage.getItem('kept'))" '^message stored') || true
[ "$line" = "message stored null" ] || fail "local storage after clearing: '$line'"

probe_ask close '^ok close' >/dev/null || fail "close"
[ "$(probe_ask webview '^webview')" = "webview no" ] || fail "the web view is still there after close"
e2e_wait_window probe >/dev/null && kill -0 "$PROBE_PID" || fail "closing the web view closed the window"
probe_stop

[ "$FAILURES" = 0 ] && echo "all web view checks passed"
exit "$FAILURES"
