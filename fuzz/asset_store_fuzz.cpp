// The asset store's stream reader: the input is the packed stream of one
// entry. A stream either decodes completely or the entry reads as missing.
#include <array>

#include "context/asset_store.hpp"
#include "fuzz_input.hpp"

using namespace pelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::array<generated::PackedAsset, 2> table = {{
        {"/index.html", fuzz::text(data, size)},
        {"/empty.txt", "\x3f"},  // the empty stream
    }};
    context::AssetStore store(table);
    (void)store.get("index.html");
    (void)store.get("/index.html");
    auto empty = store.get("empty.txt");
    if (!empty || !empty->empty()) fuzz::broken("the empty stream does not read");
    return 0;
}
