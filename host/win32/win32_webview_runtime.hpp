#pragma once
// Whether the web engine's runtime (WebView2) is there, and telling the user
// when it is missing.
#include <optional>
#include <string>
#include <vector>

namespace pelo::host::win32 {

// Whether the runtime can be started: a version is available from
// WebView2Loader.dll beside the executable, or, without it, from the
// runtime the host finds itself (host/win32/webview2_loader.hpp).
bool webRuntimeInstalled();

// The runtime-missing task dialog: no owner, title "Error", the error icon,
// one OK button, cancellable, with the download page as a link that opens in
// the default browser. Returns when the user has closed it.
void showRuntimeMissingDialog();

}  // namespace pelo::host::win32
