/*
 * Reads keyboard shortcut texts into modifier flags plus one canonical key name, and rewrites
 * access key marks in labels. parseAccelerator splits its text at '+', trims the parts and tries
 * each first as a modifier, then as a key; the last part must be the key. The lookups compare
 * ASCII letters without regard to case and return an empty optional for an unknown name, which
 * parseAccelerator turns into an error quoting the whole text. ampersandToUnderscore stands apart
 * from all this and cannot fail.
 */
#include "host/common/accelerator.hpp"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace pelo::host {

namespace {

// Works on ASCII alone and does not depend on the locale; other bytes stay as they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The result is a view into the caller's text, so it is valid only as long as that text is.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

enum class Modifier { Shift, Control, Alt, Super };

// "Cmd" alone means Super, but the spellings that offer a choice with Ctrl mean Control. The size
// must match the number of rows: too small does not compile, too large adds rows with an empty
// name.
constexpr std::array<std::pair<std::string_view, Modifier>, 13> kModifiers = {{
    {"Shift", Modifier::Shift},
    {"Ctrl", Modifier::Control},
    {"Control", Modifier::Control},
    {"CmdOrCtrl", Modifier::Control},
    {"CommandOrControl", Modifier::Control},
    {"CmdOrControl", Modifier::Control},
    {"CommandOrCtrl", Modifier::Control},
    {"Alt", Modifier::Alt},
    {"Option", Modifier::Alt},
    {"Super", Modifier::Super},
    {"Cmd", Modifier::Super},
    {"Command", Modifier::Super},
    {"Meta", Modifier::Super},
}};

std::optional<Modifier> modifierOf(std::string_view token) {
    for (const auto& [name, modifier] : kModifiers)
        if (equalsNoCase(name, token)) return modifier;
    return std::nullopt;
}

// Named keys with their canonical names; aliases map to the same name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 57> kNamedKeys = {{
    {"Space", "Space"},
    {"Enter", "Enter"},
    {"Return", "Enter"},
    {"Tab", "Tab"},
    {"Backspace", "Backspace"},
    {"Delete", "Delete"},
    {"Del", "Delete"},
    {"Insert", "Insert"},
    {"Home", "Home"},
    {"End", "End"},
    {"PageUp", "PageUp"},
    {"PageDown", "PageDown"},
    {"Up", "Up"},
    {"ArrowUp", "Up"},
    {"Down", "Down"},
    {"ArrowDown", "Down"},
    {"Left", "Left"},
    {"ArrowLeft", "Left"},
    {"Right", "Right"},
    {"ArrowRight", "Right"},
    {"Escape", "Escape"},
    {"Esc", "Escape"},
    {"PrintScreen", "PrintScreen"},
    {"ScrollLock", "ScrollLock"},
    {"Pause", "Pause"},
    {"CapsLock", "CapsLock"},
    {"NumLock", "NumLock"},
    {"NumpadAdd", "NumpadAdd"},
    {"NumAdd", "NumpadAdd"},
    {"NumpadSubtract", "NumpadSubtract"},
    {"NumSub", "NumpadSubtract"},
    {"NumpadMultiply", "NumpadMultiply"},
    {"NumMult", "NumpadMultiply"},
    {"NumpadDivide", "NumpadDivide"},
    {"NumDiv", "NumpadDivide"},
    {"NumpadDecimal", "NumpadDecimal"},
    {"NumDec", "NumpadDecimal"},
    {"NumpadEnter", "NumpadEnter"},
    {"VolumeUp", "VolumeUp"},
    {"VolumeDown", "VolumeDown"},
    {"VolumeMute", "VolumeMute"},
    {"MediaPlayPause", "MediaPlayPause"},
    {"MediaStop", "MediaStop"},
    {"MediaNextTrack", "MediaNextTrack"},
    {"MediaPreviousTrack", "MediaPreviousTrack"},
    {"Comma", ","},
    {"Period", "."},
    {"Minus", "-"},
    {"Equal", "="},
    {"Plus", "+"},
    {"Semicolon", ";"},
    {"Quote", "'"},
    {"Backquote", "`"},
    {"Slash", "/"},
    {"Backslash", "\\"},
    {"BracketLeft", "["},
    {"BracketRight", "]"},
}};

// Single characters that are their own canonical name. They are the same ones the word names at
// the end of kNamedKeys map to, so "Comma" and "," give equal accelerators.
constexpr std::string_view kPunctuation = ",.-=;'`/\\[]+";

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// 1..max from a decimal text without sign or leading zero.
std::optional<int> smallNumber(std::string_view digits, int max) {
    // At most two digits, so the sum below cannot overflow. With a max of 24, "24" gives 24, while
    // "25", "01" and "123" give nothing.
    if (digits.empty() || digits.size() > 2 || digits[0] == '0') return std::nullopt;
    int n = 0;
    for (char c : digits) {
        if (!isDigit(c)) return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > max) return std::nullopt;
    return n;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalsNoCase(s.substr(0, prefix.size()), prefix);
}

// The token must not be empty, as its first character is read below; parseAccelerator turns empty
// parts away before calling. Forms with a pattern are tried first, then the table of names.
std::optional<std::string> keyOf(std::string_view token) {
    if (token.size() == 1) {
        const char c = token[0];
        if (isLetter(c)) return std::string(1, static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c));
        if (isDigit(c) || kPunctuation.find(c) != std::string_view::npos) return std::string(1, c);
        return std::nullopt;
    }
    // "KeyS" is looked up again as "S" and "Digit1" as "1", so the long forms end in the same
    // canonical names as the short ones.
    if (token.size() == 4 && startsWithNoCase(token, "Key") && isLetter(token[3])) return keyOf(token.substr(3));
    if (token.size() == 6 && startsWithNoCase(token, "Digit") && isDigit(token[5])) return keyOf(token.substr(5));
    // "Num5" and "Numpad5" both give "Numpad5". The exact length and the final digit keep names
    // such as "NumLock" and "NumpadAdd" out of here, for the table below.
    for (std::string_view prefix : {"Numpad", "Num"})
        if (token.size() == prefix.size() + 1 && startsWithNoCase(token, prefix) && isDigit(token.back()))
            return "Numpad" + std::string(1, token.back());
    // A number outside 1 to 24 does not return here but goes on to the table, which has no such
    // name, so "F25" ends as unknown.
    if ((token[0] == 'F' || token[0] == 'f'))
        if (auto n = smallNumber(token.substr(1), 24)) return "F" + std::to_string(*n);
    for (const auto& [name, canonical] : kNamedKeys)
        if (equalsNoCase(name, token)) return std::string(canonical);
    return std::nullopt;
}

}  // namespace

Result<Accelerator> parseAccelerator(std::string_view text) {
    const std::string quoted = "invalid accelerator `" + std::string(text) + "`: ";
    // Checked ahead of the split, which would make one empty part of a blank text and report a
    // missing key after a `+` that is not there.
    if (trim(text).empty()) return fail(quoted + "it is empty");

    // Split at '+'; an empty last part after another '+' is the plus key
    // itself ("Ctrl++").
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Runs one step past the last character so that the final part is stored too; the end test
    // comes first and keeps text[i] in range. "Ctrl+S" stores "Ctrl" at 4 and "S" at 6.
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == '+') {
            parts.push_back(trim(text.substr(start, i - start)));
            start = i + 1;
        }
    // "Ctrl++" has split into "Ctrl", "" and ""; the two empty parts become one "+". A lone "+"
    // works the same way, while "Ctrl+" has a single empty part and fails in the loop below.
    if (parts.size() >= 2 && parts.back().empty() && parts[parts.size() - 2].empty()) {
        parts.pop_back();
        parts.back() = "+";
    }

    Accelerator out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part.empty()) return fail(quoted + (last ? "no key after the last `+`" : "an empty part between `+`"));
        // Modifiers may come in any order, and a repeated one just sets its flag again. One in
        // last place is an error, because no key would follow.
        if (auto modifier = modifierOf(part)) {
            if (last) return fail(quoted + "no key after the modifiers");
            switch (*modifier) {
                case Modifier::Shift: out.shift = true; break;
                case Modifier::Control: out.control = true; break;
                case Modifier::Alt: out.alt = true; break;
                case Modifier::Super: out.super = true; break;
            }
            continue;
        }
        auto key = keyOf(part);
        // A part before the end that is no modifier fails either way; the key lookup only picks
        // the message. "S+Ctrl" is told that `S` must come last, "Foo+S" that `Foo` is an unknown
        // modifier.
        if (!last) {
            if (key) return fail(quoted + "the key `" + std::string(part) + "` must come last");
            return fail(quoted + "unknown modifier `" + std::string(part) + "`");
        }
        if (!key) return fail(quoted + "unknown key `" + std::string(part) + "`");
        // Reached for the last part alone, so the key is set once, and a successful result cannot
        // have an empty one.
        out.key = std::move(*key);
    }
    return out;
}

// Takes the label in one pass, choosing by the current character and the one after it: "R&&D
// &File_1" becomes "R&D _File__1".
std::string ampersandToUnderscore(std::string_view label) {
    std::string out;
    out.reserve(label.size() + 2);
    for (std::size_t i = 0; i < label.size(); ++i) {
        const char c = label[i];
        if (c == '_') {
            out += "__";
        } else if (c == '&') {
            if (i + 1 < label.size() && label[i + 1] == '&') {
                out += '&';
                // Skips the second '&' of the pair, which would otherwise be read as a mark for
                // the character after it.
                ++i;
            } else if (i + 1 < label.size()) {
                out += '_';
            } else {
                out += '&';  // a lone '&' at the end marks nothing
            }
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace pelo::host
