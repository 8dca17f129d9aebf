/*
 * Looks up a header by linear search, returning the first match or null.
 */
#include "host/host.hpp"

#include <algorithm>
#include <cctype>

namespace pelo::host {

// The result points into `headers` and dies with it.
const std::string* findHeader(const Headers& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() &&
            std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                // A negative char would be undefined for tolower.
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return &value;
    }
    return nullptr;
}

}  // namespace pelo::host
