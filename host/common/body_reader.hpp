#pragma once
// A request body, read from the engine's stream straight into the string the
// call keeps; both hosts read their bodies through it.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

namespace pelo::host {

// `read(data, room)` reads at most `room` bytes into `data` and returns how
// many it read; 0 or less ends the body. A believable `declared` length
// sizes the string up front, one byte more for the read that meets the end,
// so a body of its declared length is never moved; the string grows only
// when full, and its spare room is read into without being filled first.
template <class Read>
std::string readWholeBody(std::optional<unsigned long long> declared, Read read) {
    constexpr std::size_t kChunk = 65536;
    constexpr unsigned long long kLargestReserve = 1ULL << 30;
    std::string body;
    if (declared && *declared <= kLargestReserve) body.reserve(static_cast<std::size_t>(*declared) + 1);
    for (;;) {
        const std::size_t used = body.size();
        if (body.capacity() == used) body.reserve(std::max(body.capacity() * 2, used + kChunk));
        long long n = 0;
        body.resize_and_overwrite(body.capacity(), [&](char* data, std::size_t size) {
            n = read(data + used, size - used);
            return used + static_cast<std::size_t>(std::max<long long>(n, 0));
        });
        if (n <= 0) break;
    }
    return body;
}

}  // namespace pelo::host
