// The reader of calls posted on the host channel (JSON text).
#include "bridge/call_protocol.hpp"
#include "fuzz_input.hpp"

using namespace pelo;

// The whole input is the posted text, with no flags byte or separator in front.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto call = bridge::readPostedCall(fuzz::text(data, size));
    if (!call) {
        if (!call.error().message.starts_with("JSON error: ")) fuzz::broken("posted-call error without its prefix");
        return 0;
    }
    // A call that was read carries only headers that pass both checks.
    for (const auto& [name, value] : call->headers)
        if (!bridge::isHeaderName(name) || !bridge::isHeaderValue(value)) fuzz::broken("accepted an invalid header");
    return 0;
}
