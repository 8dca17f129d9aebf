/*
 * Builds the dialog's text from a single copy of the download address, which serves as both link
 * target and visible label.
 */
#include "host/webview2/runtime_detection.hpp"

namespace pelo::host {

std::string runtimeMissingDialogText() {
    const std::string url(kRuntimeDownloadUrl);
    return "Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from <a href=\"" + url +
           "\">" + url +
           "</a>\n\nYou may have it installed on another user account, but it is not available for this one.";
}

}  // namespace pelo::host
