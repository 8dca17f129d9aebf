// The text helpers every reader leans on: percent decoding, lossy UTF-8,
// UTF-16 conversion, Z85 and the label globs. Encodings read back to what
// they encode.
#include <span>

#include "base/glob.hpp"
#include "base/percent.hpp"
#include "base/utf16.hpp"
#include "base/z85.hpp"
#include "fuzz_input.hpp"

using namespace pelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::text(data, size);
    const std::string lossy = utf8Lossy(input);
    if (!isValidUtf8(lossy)) fuzz::broken("lossy UTF-8 is not valid UTF-8");
    if (isValidUtf8(input) && lossy != input) fuzz::broken("lossy UTF-8 changed valid text");
    if (utf16ToUtf8(utf8ToUtf16(lossy)) != lossy) fuzz::broken("UTF-16 round trip changed the text");
    if (percentDecode(encodeUriComponent(lossy)) != lossy) fuzz::broken("percent round trip changed the text");
    (void)percentDecode(input);
    (void)z85Encode(std::span(data, size));
    if (auto glob = GlobPattern::parse(input)) (void)glob->matches(lossy);
    return 0;
}
