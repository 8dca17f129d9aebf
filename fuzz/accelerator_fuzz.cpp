// The accelerator parser ("CmdOrCtrl+Shift+K") and the menu label mnemonic
// rewrite.
#include "fuzz_input.hpp"
#include "host/common/accelerator.hpp"

using namespace pelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::text(data, size);
    auto accelerator = host::parseAccelerator(input);
    if (accelerator && accelerator->key.empty()) fuzz::broken("an accelerator without a key");
    (void)host::ampersandToUnderscore(input);
    return 0;
}
