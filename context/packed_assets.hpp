#pragma once
// Data that the build generates from readable sources (tools/): the packed
// front-end folder with the ERP address it was packed for, and the decoded
// default window icon. Each executable links its own copy of the generated
// sources (cmake/generated.cmake), so a test build can carry another ERP
// address and other pages than the product.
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
// The ERP module the main window opens (PELO_ERP_URL of the build).
extern const std::string_view kErpUrl;

}  // namespace pelo::generated
