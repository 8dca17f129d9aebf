#pragma once
// Data that the build generates from readable sources (tools/): the packed
// front-end folder and the decoded default window icon.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pelo::generated {

struct PackedAsset {
    std::string_view key;   // asset key in normal form, e.g. "/index.html"
    std::string_view data;  // Brotli stream
};

struct PackedIcon {
    std::uint32_t width;
    std::uint32_t height;
    std::string_view rgba;  // width * height * 4 bytes
};

extern const PackedAsset kPackedAssets[];
extern const std::size_t kPackedAssetCount;
extern const PackedIcon kDefaultWindowIcon;

}  // namespace pelo::generated
