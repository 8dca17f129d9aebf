#include "bridge/page_document.hpp"

namespace pelo::bridge {

std::string documentIdFrom(std::string_view text) {
    if (text.size() != kDocumentIdLength) return {};
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
    return std::string(text);
}

std::string documentGuard(std::string_view id) {
    // Only ids of the bridge's form are written into a script: a page cannot
    // make its id into code that runs in another document.
    const std::string checked = documentIdFrom(id);
    return "window.__MIREL_INTERNALS__.inDocument('" + checked + "') && ";
}

}  // namespace pelo::bridge
