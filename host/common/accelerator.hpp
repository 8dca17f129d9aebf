#pragma once
// Keyboard texts of menu items, shared by the platform hosts: accelerators
// such as "CmdOrCtrl+Shift+S" and access keys marked with '&' in labels.
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace pelo::host {

// A parsed accelerator: modifiers and exactly one key.
//
// `key` is the key's canonical name:
// - a character key as one character: an uppercase letter "A".."Z", a digit
//   "0".."9", or one of , . - = ; ' ` / \ [ ] +
// - a function key "F1".."F24";
// - a named key: "Space", "Enter", "Tab", "Backspace", "Delete", "Insert",
//   "Home", "End", "PageUp", "PageDown", "Up", "Down", "Left", "Right",
//   "Escape", "PrintScreen", "ScrollLock", "Pause", "CapsLock", "NumLock",
//   "Numpad0".."Numpad9", "NumpadAdd", "NumpadSubtract", "NumpadMultiply",
//   "NumpadDivide", "NumpadDecimal", "NumpadEnter", "VolumeUp",
//   "VolumeDown", "VolumeMute", "MediaPlayPause", "MediaStop",
//   "MediaNextTrack", "MediaPreviousTrack".
struct Accelerator {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool super = false;  // the Windows / Super key
    std::string key;
    bool operator==(const Accelerator&) const = default;
};

// Parses "Modifier+...+Key", case-insensitively, with blanks around the
// parts allowed. Modifiers: "Ctrl"/"Control", "CmdOrCtrl" (and the spellings
// "CommandOrControl", "CmdOrControl", "CommandOrCtrl": the Control key on
// this kind of desktop), "Shift", "Alt"/"Option", "Super"/"Cmd"/"Command"/
// "Meta". The key comes last; besides the canonical names it may be written
// as "KeyS", "Digit1", "Comma", "Period", "Minus", "Equal", "Plus",
// "Semicolon", "Quote", "Backquote", "Slash", "Backslash", "BracketLeft",
// "BracketRight", "Return", "Esc", "Del", "ArrowUp" (and the other arrows),
// "Num0".."Num9". "Ctrl++" is Control with the plus key.
// Fails with "invalid accelerator `<text>`: <reason>".
Result<Accelerator> parseAccelerator(std::string_view text);

// A label whose access key is marked with '&' ("&File"; "&&" is a literal
// '&') rewritten for toolkits that mark it with '_' ("_File"; a literal '_'
// becomes "__").
std::string ampersandToUnderscore(std::string_view label);

}  // namespace pelo::host
