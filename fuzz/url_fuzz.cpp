// The URL parser: any input parses or fails with an error, and a parsed
// URL's serialisation parses again to the same URL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto url = pelo::parseUrl(input);
    if (!url) return 0;
    const std::string href = url->href();
    auto again = pelo::parseUrl(href);
    if (!again || again->href() != href) std::abort();
    (void)url->origin();
    return 0;
}
