// The WindowSettings reader (JSON text of one window's settings record).
#include "context/window_settings.hpp"
#include "fuzz_input.hpp"

using namespace pelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto settings = context::readWindowSettingsText(fuzz::text(data, size));
    if (!settings && settings.error().message.empty()) fuzz::broken("refused settings with an empty error text");
    // The same text through the JSON-value reader agrees with the text reader
    // on what it accepts (the text reader alone also refuses repeated keys).
    if (settings) {
        auto json = parseJson(fuzz::text(data, size));
        if (!json) fuzz::broken("settings accepted from text that is not JSON");
        auto again = context::readWindowSettings(*json);
        if (!again || !(*again == *settings)) fuzz::broken("the two settings readers disagree");
    }
    return 0;
}
