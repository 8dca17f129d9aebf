#include <gtest/gtest.h>

#include "host/common/accelerator.hpp"

namespace pelo::host {
namespace {

struct Parsed {
    const char* text;
    Accelerator expected;
};

// Flags in the order shift, control, alt, super.
Accelerator acc(bool shift, bool control, bool alt, bool super, std::string key) {
    return Accelerator{shift, control, alt, super, std::move(key)};
}

TEST(Accelerator, ParsesModifiersAndKeys) {
    const Parsed cases[] = {
        {"CmdOrCtrl+Shift+S", acc(true, true, false, false, "S")},
        {"CommandOrControl+Q", acc(false, true, false, false, "Q")},
        {"cmdorcontrol+q", acc(false, true, false, false, "Q")},
        {"CommandOrCtrl+Alt+Delete", acc(false, true, true, false, "Delete")},
        {"Ctrl+s", acc(false, true, false, false, "S")},
        {"Control+Shift+KeyZ", acc(true, true, false, false, "Z")},
        {"Alt+F4", acc(false, false, true, false, "F4")},
        {"Option+f24", acc(false, false, true, false, "F24")},
        {"Super+Digit1", acc(false, false, false, true, "1")},
        {"Cmd+Space", acc(false, false, false, true, "Space")},
        {"Command+Meta+Up", acc(false, false, false, true, "Up")},
        {"F5", acc(false, false, false, false, "F5")},
        {"Escape", acc(false, false, false, false, "Escape")},
        {"Esc", acc(false, false, false, false, "Escape")},
        {"Shift+Return", acc(true, false, false, false, "Enter")},
        {"Ctrl+ArrowLeft", acc(false, true, false, false, "Left")},
        {"Ctrl+PageDown", acc(false, true, false, false, "PageDown")},
        {"Ctrl+Del", acc(false, true, false, false, "Delete")},
        {"Ctrl+Num7", acc(false, true, false, false, "Numpad7")},
        {"Ctrl+Numpad0", acc(false, true, false, false, "Numpad0")},
        {"Ctrl+NumpadAdd", acc(false, true, false, false, "NumpadAdd")},
        {"Ctrl+Comma", acc(false, true, false, false, ",")},
        {"Ctrl+,", acc(false, true, false, false, ",")},
        {"Ctrl+BracketLeft", acc(false, true, false, false, "[")},
        {"Ctrl+\\", acc(false, true, false, false, "\\")},
        {"Ctrl+Plus", acc(false, true, false, false, "+")},
        {"Ctrl++", acc(false, true, false, false, "+")},
        {"Ctrl+Shift++", acc(true, true, false, false, "+")},
        {"+", acc(false, false, false, false, "+")},
        {"Ctrl+-", acc(false, true, false, false, "-")},
        {" Ctrl + Shift + s ", acc(true, true, false, false, "S")},
        {"Ctrl+Ctrl+S", acc(false, true, false, false, "S")},
        {"MediaPlayPause", acc(false, false, false, false, "MediaPlayPause")},
    };
    for (const auto& c : cases) {
        auto parsed = parseAccelerator(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message;
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
}

TEST(Accelerator, RefusesWithReason) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "invalid accelerator ``: it is empty"},
        {"  ", "invalid accelerator `  `: it is empty"},
        {"Hyper+Q", "invalid accelerator `Hyper+Q`: unknown modifier `Hyper`"},
        {"Ctrl+Foo", "invalid accelerator `Ctrl+Foo`: unknown key `Foo`"},
        {"Ctrl+Shift", "invalid accelerator `Ctrl+Shift`: no key after the modifiers"},
        {"Ctrl+", "invalid accelerator `Ctrl+`: no key after the last `+`"},
        {"Ctrl++S", "invalid accelerator `Ctrl++S`: an empty part between `+`"},
        {"S+Ctrl", "invalid accelerator `S+Ctrl`: the key `S` must come last"},
        {"Ctrl+A+B", "invalid accelerator `Ctrl+A+B`: the key `A` must come last"},
        {"Ctrl+F25", "invalid accelerator `Ctrl+F25`: unknown key `F25`"},
        {"Ctrl+F0", "invalid accelerator `Ctrl+F0`: unknown key `F0`"},
        {"Ctrl+F01", "invalid accelerator `Ctrl+F01`: unknown key `F01`"},
        {"Ctrl+é", "invalid accelerator `Ctrl+é`: unknown key `é`"},
        {"Ctrl+!", "invalid accelerator `Ctrl+!`: unknown key `!`"},
    };
    for (const auto& [text, message] : cases) {
        auto parsed = parseAccelerator(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error().message, message);
    }
}

TEST(Accelerator, AmpersandMarksBecomeUnderscores) {
    const std::pair<const char*, const char*> cases[] = {
        {"&File", "_File"},
        {"Save &As...", "Save _As..."},
        {"Fish && Chips", "Fish & Chips"},
        {"snake_case", "snake__case"},
        {"Trailing &", "Trailing &"},
        {"", ""},
        {"&&&Edit", "&_Edit"},
    };
    for (const auto& [label, expected] : cases) EXPECT_EQ(ampersandToUnderscore(label), expected) << label;
}

}  // namespace
}  // namespace pelo::host
