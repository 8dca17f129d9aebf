/*
 * Translates canonical key names in two independent directions: to the virtual-key codes of an
 * accelerator table and to the text a menu shows. Letters, digits, keypad digits and function keys
 * are computed, and the remaining names are looked up in a table. windowsShortcut() builds on that
 * lookup and can fail; windowsShortcutText() never consults it, so it gives a text even for a
 * shortcut that was refused.
 */
#include "host/webview2/virtual_keys.hpp"

#include <array>
#include <utility>

namespace pelo::host {

namespace {

// Virtual-key codes (winuser.h values) of the named keys.
constexpr std::array<std::pair<std::string_view, std::uint16_t>, 45> kVirtualKeys = {{
    {"Space", 0x20},
    {"Enter", 0x0D},
    {"Tab", 0x09},
    {"Backspace", 0x08},
    {"Delete", 0x2E},
    {"Insert", 0x2D},
    {"Home", 0x24},
    {"End", 0x23},
    {"PageUp", 0x21},
    {"PageDown", 0x22},
    {"Up", 0x26},
    {"Down", 0x28},
    {"Left", 0x25},
    {"Right", 0x27},
    {"Escape", 0x1B},
    {"PrintScreen", 0x2C},
    {"ScrollLock", 0x91},
    {"Pause", 0x13},
    {"CapsLock", 0x14},
    {"NumLock", 0x90},
    {"NumpadMultiply", 0x6A},
    {"NumpadAdd", 0x6B},
    {"NumpadSubtract", 0x6D},
    {"NumpadDecimal", 0x6E},
    {"NumpadDivide", 0x6F},
    // An accelerator table cannot tell the keypad's Enter from the main one.
    {"NumpadEnter", 0x0D},
    {"VolumeMute", 0xAD},
    {"VolumeDown", 0xAE},
    {"VolumeUp", 0xAF},
    {"MediaNextTrack", 0xB0},
    {"MediaPreviousTrack", 0xB1},
    {"MediaStop", 0xB2},
    {"MediaPlayPause", 0xB3},
    {";", 0xBA},
    {"=", 0xBB},
    {"+", 0xBB},
    {",", 0xBC},
    {"-", 0xBD},
    {".", 0xBE},
    {"/", 0xBF},
    {"`", 0xC0},
    {"[", 0xDB},
    {"\\", 0xDC},
    {"]", 0xDD},
    {"'", 0xDE},
}};

// What a menu shows for the named keys whose Windows name differs.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kKeyTexts = {{
    {"Delete", "Del"},
    {"Insert", "Ins"},
    {"PageUp", "PgUp"},
    {"PageDown", "PgDn"},
    {"Escape", "Esc"},
    {"PrintScreen", "PrtSc"},
    {"NumpadAdd", "Num +"},
    {"NumpadSubtract", "Num -"},
    {"NumpadMultiply", "Num *"},
    {"NumpadDivide", "Num /"},
    {"NumpadDecimal", "Num ."},
    {"NumpadEnter", "Num Enter"},
    {"ScrollLock", "Scroll Lock"},
}};

}  // namespace

std::optional<std::uint16_t> windowsVirtualKey(std::string_view key) {
    // The codes of upper-case letters and digits equal their ASCII values, so "S" gives 0x53.
    // Other single characters, such as ";", fall through to the table, and a lower-case letter
    // ends as nullopt.
    if (key.size() == 1) {
        const char c = key[0];
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<std::uint16_t>(c);
    }
    // The keypad digits are consecutive from 0x60: "Numpad7" gives 0x67. The length check leaves
    // names such as "NumpadAdd" to the table.
    if (key.size() == 7 && key.starts_with("Numpad") && key[6] >= '0' && key[6] <= '9')
        return static_cast<std::uint16_t>(0x60 + (key[6] - '0'));
    // Function keys run from 0x70: "F5" gives 0x74 and "F24" gives 0x87, while "F0" and "F25" are
    // refused. The table has no two- or three-character name starting with F, so returning early
    // here hides no entry.
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
        int n = 0;
        for (char c : key.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + (c - '0');
        }
        if (n >= 1 && n <= 24) return static_cast<std::uint16_t>(0x70 + n - 1);
        return std::nullopt;
    }
    for (const auto& [name, code] : kVirtualKeys)
        if (name == key) return code;
    return std::nullopt;
}

// `text` is the shortcut as written and only serves the error message; the result comes from
// `accelerator` alone.
Result<WindowsShortcut> windowsShortcut(const Accelerator& accelerator, std::string_view text) {
    const std::string prefix = "invalid accelerator `" + std::string(text) + "`: ";
    if (accelerator.super) return fail(prefix + "Windows menus cannot use the Windows key in a shortcut");
    auto code = windowsVirtualKey(accelerator.key);
    if (!code) return fail(prefix + "unknown key `" + accelerator.key + "`");
    return WindowsShortcut{*code, accelerator.control, accelerator.alt, accelerator.shift};
}

std::string windowsShortcutText(const Accelerator& accelerator) {
    std::string out;
    if (accelerator.control) out += "Ctrl+";
    if (accelerator.alt) out += "Alt+";
    if (accelerator.shift) out += "Shift+";
    if (accelerator.super) out += "Win+";
    std::string_view key = accelerator.key;
    for (const auto& [name, shown] : kKeyTexts)
        if (name == key) {
            key = shown;
            break;
        }
    // Only the keypad digits still match here, "Numpad7" becoming "Num 7": the other keypad names
    // were replaced above by texts that start with "Num ".
    if (key.size() == 7 && key.starts_with("Numpad")) return out + "Num " + std::string(key.substr(6));
    return out + std::string(key);
}

}  // namespace pelo::host
