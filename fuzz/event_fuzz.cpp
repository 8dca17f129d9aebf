// The event name check and the event target reader. Input: a name, a
// newline, and a target as JSON. A target that reads writes back to itself.
#include "bridge/event_name.hpp"
#include "fuzz_input.hpp"

using namespace pelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = fuzz::text(data, size);
    const std::string_view name = fuzz::takeUntil(rest, "\n");
    if (!bridge::isValidEventName(name) && bridge::invalidEventNameMessage(name).empty())
        fuzz::broken("invalid name without a message");
    auto json = parseJson(rest);
    if (!json) return 0;
    auto target = bridge::readEventTarget(*json);
    if (!target) return 0;
    auto again = bridge::readEventTarget(bridge::writeEventTarget(*target));
    if (!again || !(*again == *target)) fuzz::broken("an event target does not read back to itself");
    return 0;
}
