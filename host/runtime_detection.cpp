/*
 * Decides from stored version strings whether the web engine's runtime is present, and builds the
 * dialog text for when it is not. The list check passes each scope's value to the single-version
 * parser and stops at the first one accepted.
 */
#include "host/runtime_detection.hpp"

#include <cstdint>

namespace pelo::host {

std::string runtimeMissingDialogText() {
    const std::string url(kRuntimeDownloadUrl);
    return "Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from <a href=\"" + url +
           "\">" + url +
           "</a>\n\nYou may have it installed on another user account, but it is not available for this one.";
}

bool runtimeVersionInstalled(std::optional<std::string_view> version) {
    if (!version) return false;
    std::string_view text = *version;
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    if (text.empty()) return false;
    int parts = 0;
    bool nonZero = false;
    std::size_t i = 0;
    while (true) {
        const std::size_t start = i;
        std::uint64_t value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
            // Each part must fit in 32 bits. Checking after every digit also keeps the 64-bit
            // value from overflowing on long input.
            if (value > 0xFFFFFFFFu) return false;
            ++i;
        }
        // Rejects "1..2" and "1.", where no digit follows a dot.
        if (i == start) return false;  // an empty part, or a character other than a digit
        ++parts;
        if (parts > 4) return false;
        nonZero |= value != 0;
        if (i == text.size()) break;
        if (text[i] != '.') return false;
        ++i;
    }
    return nonZero;
}

bool runtimeInstalled(std::span<const std::optional<std::string>> versions) {
    for (const auto& version : versions)
        if (runtimeVersionInstalled(version ? std::optional<std::string_view>(*version) : std::nullopt)) return true;
    return false;
}

}  // namespace pelo::host
