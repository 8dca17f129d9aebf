#pragma once
// Helpers shared by the fuzz targets: the input as text, split on a
// separator into the parts of a structured input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace pelo::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The text before the first `separator` (all of `rest` when there is none);
// `rest` keeps what follows it.
inline std::string_view takeUntil(std::string_view& rest, std::string_view separator) {
    const std::size_t at = rest.find(separator);
    std::string_view head = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view{} : rest.substr(at + separator.size());
    return head;
}

// A broken invariant: says which and stops, so that libFuzzer keeps the input.
[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

}  // namespace pelo::fuzz
