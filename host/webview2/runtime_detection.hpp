#pragma once
// The texts the shell shows and reports when the web engine's runtime is
// missing (whether it is: the Windows host's loader, webview2_loader).
#include <string>
#include <string_view>

namespace pelo::host {

inline constexpr std::string_view kRuntimeMissingError =
    "Could not find the webview runtime, make sure it is installed";

// The runtime-missing dialog: title, the text around the link, the link.
inline constexpr std::string_view kRuntimeMissingTitle = "Error";
inline constexpr std::string_view kRuntimeDownloadUrl =
    "https://developer.microsoft.com/en-us/microsoft-edge/webview2/#download-section";

// The dialog's text with the download address as a link (<a href="...">).
std::string runtimeMissingDialogText();

}  // namespace pelo::host
