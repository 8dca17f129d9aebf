// Whether the web engine's runtime is installed, for the MSI package
// (vantorel-pelo.wxs runs it from its Binary table, after AppSearch), by the
// rule the program itself applies at start (host/webview2/webview2_loader_rules.cpp)
// and the NSIS installer applies too (runtime_check.nsh): for each release
// channel, per user and per machine, the value "EBWebView" of the channel's
// ClientState key (32-bit registry view; the package's WV2_* searches read
// them) names the runtime's install folder, whose last component is its
// version. It counts when that version is one to four dot-separated numbers
// of one to nine digits, at least 86.0.616.0, and the folder holds
// EBWebView\x64\EmbeddedBrowserWebView.dll. Sets WV2_INSTALLED=1 when one
// counts; the package's launch condition reads it.

// The searches, stable, beta, dev, canary, internal; per user before per machine.
var PELO_RUNTIME_PLACES = ["WV2_STABLE_U", "WV2_STABLE_M", "WV2_BETA_U", "WV2_BETA_M", "WV2_DEV_U",
                           "WV2_DEV_M", "WV2_CANARY_U", "WV2_CANARY_M", "WV2_INTERNAL_U", "WV2_INTERNAL_M"];
var PELO_RUNTIME_MINIMUM = [86, 0, 616, 0];

function peloRuntimeFolderCounts(folder, files) {
  var path = String(folder);
  while (path.length && /[\\\/]$/.test(path)) path = path.substring(0, path.length - 1);
  if (!path.length) return false;
  var version = path.substring(Math.max(path.lastIndexOf("\\"), path.lastIndexOf("/")) + 1);
  if (!/^[0-9]{1,9}(\.[0-9]{1,9}){0,3}$/.test(version)) return false;
  // missing parts are 0; equal to the minimum counts
  var parts = version.split(".");
  for (var i = 0; i < PELO_RUNTIME_MINIMUM.length; i++) {
    var part = i < parts.length ? parseInt(parts[i], 10) : 0;
    if (part > PELO_RUNTIME_MINIMUM[i]) break;
    if (part < PELO_RUNTIME_MINIMUM[i]) return false;
  }
  return files.FileExists(path + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
}

// The custom action's entry point.
function PeloRuntimeInstalled() {
  var files = new ActiveXObject("Scripting.FileSystemObject");
  for (var i = 0; i < PELO_RUNTIME_PLACES.length; i++) {
    if (peloRuntimeFolderCounts(Session.Property(PELO_RUNTIME_PLACES[i]), files)) {
      Session.Property("WV2_INSTALLED") = "1";
      break;
    }
  }
  return 1;  // success: the launch condition decides
}
