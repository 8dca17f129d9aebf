#pragma once
// Content sniffing: the type of a body told by its first bytes. Knows the
// common binary formats by their signatures and, among text formats, HTML (the
// tag signatures of the WHATWG MIME Sniffing standard), XML and scripts that
// start with "#!".
#include <optional>
#include <string_view>

namespace pelo::bridge {

// The MIME type whose signature `bytes` begins with, or nullopt when none
// matches (plain text included).
std::optional<std::string_view> sniffMimeType(std::string_view bytes);

}  // namespace pelo::bridge
