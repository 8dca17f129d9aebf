// The MIME type parser and the content sniffer. A parsed type's
// serialisation parses to the same serialisation.
#include "base/mime.hpp"
#include "bridge/app_origin.hpp"
#include "bridge/sniff.hpp"
#include "fuzz_input.hpp"

using namespace pelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::text(data, size);
    // Input that is no MIME type skips the round trip but still reaches the sniffer and the
    // chooser below, which take the same bytes as content.
    if (auto type = parseMimeType(input)) {
        const std::string text = type->serialize();
        auto again = parseMimeType(text);
        // Compared with the first serialisation, not with the input, whose spelling may differ
        // from the serialised form.
        if (!again || again->serialize() != text) fuzz::broken("a serialised MIME type does not parse to itself");
        if (again->essence() != type->essence()) fuzz::broken("essence changed");
    }
    if (auto sniffed = bridge::sniffMimeType(input); sniffed && sniffed->empty()) fuzz::broken("empty sniffed type");
    // One name has an extension and the other has none, so a type must be found even without that
    // hint.
    if (bridge::chooseMimeType(input, "a.svg").empty() || bridge::chooseMimeType(input, "page").empty())
        fuzz::broken("no MIME type chosen");
    return 0;
}
