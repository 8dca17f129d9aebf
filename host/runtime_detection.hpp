#pragma once
// Whether the web engine's runtime is installed, judged from the version
// values its installer leaves in the registry (one per install scope), and
// the texts the shell shows and reports when it is not.
#include <optional>
#include <span>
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

// A version value counts when it is one to four dot-separated decimal
// numbers greater than 0.0.0.0 ("120.0.2210.91"). An absent, empty or
// malformed value, or 0.0.0.0, means nothing is installed in that scope.
// Trailing NULs (a registry string stored with its terminator) are ignored.
bool runtimeVersionInstalled(std::optional<std::string_view> version);

// Installed when any scope's value counts.
bool runtimeInstalled(std::span<const std::optional<std::string>> versions);

}  // namespace pelo::host
