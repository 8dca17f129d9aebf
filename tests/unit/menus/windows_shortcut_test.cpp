/*
 * Turns accelerator texts into parsed accelerators, then checks the key code with its modifier
 * flags and the menu label, both made from the parsed form. Parsing is the first gate and
 * windowsShortcut the second, so a text can parse and still be refused as a menu shortcut. Key
 * names are also put straight to windowsVirtualKey, without any parsing.
 */
#include <gtest/gtest.h>

#include "host/common/accelerator.hpp"
#include "host/webview2/virtual_keys.hpp"

namespace pelo::host {
namespace {

// Menu shortcuts as a Windows accelerator table holds them and as the menu
// shows them, from the page's accelerator text.
TEST(WindowsShortcut, AcceleratorTextsBecomeVirtualKeysAndMenuTexts) {
    struct Case {
        const char* text;
        // The inner braces give the key code, then the Ctrl, Alt and Shift flags: Alt+F4 is 0x73
        // with only the second flag set.
        WindowsShortcut shortcut;
        const char* shown;
    };
    // Plus and = share the code 0xBB but are shown as Ctrl++ and Ctrl+=, so a label cannot be
    // rebuilt from the code; it has to come from the parsed key.
    const Case cases[] = {
        {"CmdOrCtrl+Shift+S", {0x53, true, false, true}, "Ctrl+Shift+S"},
        {"Alt+F4", {0x73, false, true, false}, "Alt+F4"},
        {"F24", {0x87, false, false, false}, "F24"},
        {"Ctrl+Digit0", {0x30, true, false, false}, "Ctrl+0"},
        {"Ctrl+Alt+Shift+Delete", {0x2E, true, true, true}, "Ctrl+Alt+Shift+Del"},
        {"Ctrl+PageUp", {0x21, true, false, false}, "Ctrl+PgUp"},
        {"Ctrl+Num7", {0x67, true, false, false}, "Ctrl+Num 7"},
        {"Ctrl+NumpadAdd", {0x6B, true, false, false}, "Ctrl+Num +"},
        {"Ctrl+Plus", {0xBB, true, false, false}, "Ctrl++"},
        {"Ctrl+=", {0xBB, true, false, false}, "Ctrl+="},
        {"Ctrl+Comma", {0xBC, true, false, false}, "Ctrl+,"},
        {"Ctrl+BracketLeft", {0xDB, true, false, false}, "Ctrl+["},
        {"Ctrl+Backslash", {0xDC, true, false, false}, "Ctrl+\\"},
        {"Shift+Space", {0x20, false, false, true}, "Shift+Space"},
        {"Esc", {0x1B, false, false, false}, "Esc"},
        {"Ctrl+Enter", {0x0D, true, false, false}, "Ctrl+Enter"},
        {"MediaPlayPause", {0xB3, false, false, false}, "MediaPlayPause"},
    };
    for (const auto& c : cases) {
        auto parsed = parseAccelerator(c.text);
        // Stops the test before a failed parse is dereferenced; the streamed text tells which row
        // it was.
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message;
        auto shortcut = windowsShortcut(*parsed, c.text);
        ASSERT_TRUE(shortcut) << c.text << ": " << shortcut.error().message;
        EXPECT_EQ(*shortcut, c.shortcut) << c.text;
        EXPECT_EQ(windowsShortcutText(*parsed), c.shown) << c.text;
    }
}

TEST(WindowsShortcut, TheWindowsKeyCannotBeAMenuShortcut) {
    auto parsed = parseAccelerator("Super+S");
    ASSERT_TRUE(parsed);
    // The parser accepts Super, so the refusal has to come from this step. The text is passed
    // along because the message quotes it.
    auto shortcut = windowsShortcut(*parsed, "Super+S");
    ASSERT_FALSE(shortcut);
    EXPECT_EQ(shortcut.error().message,
              "invalid accelerator `Super+S`: Windows menus cannot use the Windows key in a shortcut");
    EXPECT_EQ(windowsShortcutText(*parsed), "Win+S");
}

TEST(WindowsShortcut, EveryCanonicalKeyHasACode) {
    // The names host/common/accelerator.hpp produces; each must reach a key.
    const char* keys[] = {"A", "Z", "0", "9", ",", ".", "-", "=", ";", "'", "`", "/", "\\", "[", "]", "+", "F1",
                          "F12", "F24", "Space", "Enter", "Tab", "Backspace", "Delete", "Insert", "Home", "End",
                          "PageUp", "PageDown", "Up", "Down", "Left", "Right", "Escape", "PrintScreen", "ScrollLock",
                          "Pause", "CapsLock", "NumLock", "Numpad0", "Numpad9", "NumpadAdd", "NumpadSubtract",
                          "NumpadMultiply", "NumpadDivide", "NumpadDecimal", "NumpadEnter", "VolumeUp",
                          "VolumeDown", "VolumeMute", "MediaPlayPause", "MediaStop", "MediaNextTrack",
                          "MediaPreviousTrack"};
    for (const char* key : keys) EXPECT_TRUE(windowsVirtualKey(key)) << key;
    // These sit just past the accepted names: F24 and Numpad9 pass while F25 and Numpad10 fail,
    // and a lower-case a fails although A passes.
    for (const char* key : {"F0", "F25", "F100", "Numpad10", "a", "Hyper", ""}) EXPECT_FALSE(windowsVirtualKey(key)) << key;
}

}  // namespace
}  // namespace pelo::host
