/*
 * Turns key chords and mouse button numbers into browser actions, and words the find bar's match
 * count. The functions are pure mappings with no shared state, and a chord counts only when its
 * whole set of modifiers fits. The find bar settles Enter, Escape and F itself and asks the
 * window's mapping about other keys, so both agree on what steps through the matches.
 */
#include "host/browser/browser_keys.hpp"

namespace pelo::host {

namespace {

// The chord has exactly these modifiers.
bool only(const KeyChord& c, bool ctrl, bool shift, bool alt) {
    // The logo key must be up for every chord here, so Super+Ctrl+F is not Find.
    return c.ctrl == ctrl && c.shift == shift && c.alt == alt && !c.super;
}

}  // namespace

BrowserAction browserKeyAction(const KeyChord& c) {
    switch (c.key) {
        case Key::F:
            if (only(c, true, false, false)) return BrowserAction::Find;
            break;
        case Key::G:
            if (only(c, true, false, false)) return BrowserAction::FindNext;
            if (only(c, true, true, false)) return BrowserAction::FindPrevious;
            break;
        case Key::F3:
            if (only(c, false, false, false)) return BrowserAction::FindNext;
            if (only(c, false, true, false)) return BrowserAction::FindPrevious;
            break;
        case Key::P:
            if (only(c, true, false, false)) return BrowserAction::Print;
            break;
        case Key::R:
            if (only(c, true, false, false)) return BrowserAction::Reload;
            if (only(c, true, true, false)) return BrowserAction::ReloadFromServer;
            break;
        case Key::F5:
            if (only(c, false, false, false)) return BrowserAction::Reload;
            // Either modifier alone will do; Ctrl+Shift+F5 fits neither test and ends as None.
            if (only(c, false, true, false) || only(c, true, false, false)) return BrowserAction::ReloadFromServer;
            break;
        case Key::Left:
            if (only(c, false, false, true)) return BrowserAction::Back;
            break;
        case Key::Right:
            if (only(c, false, false, true)) return BrowserAction::Forward;
            break;
        // Named one by one instead of under a default, so that a compiler that checks switches can
        // point out a Key added later.
        case Key::Escape:
        case Key::Enter:
        case Key::Other: break;
    }
    return BrowserAction::None;
}

bool actsBeforePage(BrowserAction action) { return action == BrowserAction::Back || action == BrowserAction::Forward; }

BrowserAction browserButtonAction(unsigned button) {
    if (button == 8) return BrowserAction::Back;
    if (button == 9) return BrowserAction::Forward;
    return BrowserAction::None;
}

FindBarKey findBarKeyAction(const KeyChord& c) {
    switch (c.key) {
        case Key::Enter:
            if (only(c, false, false, false)) return FindBarKey::Next;
            if (only(c, false, true, false)) return FindBarKey::Previous;
            return FindBarKey::None;
        case Key::Escape: return only(c, false, false, false) ? FindBarKey::Close : FindBarKey::None;
        case Key::F:
            // A plain or shifted F gives None, so that the letter can still be typed into the
            // field.
            return browserKeyAction(c) == BrowserAction::Find ? FindBarKey::SelectAll : FindBarKey::None;
        default: break;
    }
    switch (browserKeyAction(c)) {
        case BrowserAction::FindNext: return FindBarKey::Next;
        case BrowserAction::FindPrevious: return FindBarKey::Previous;
        default: return FindBarKey::None;
    }
}

std::string findMatchText(bool haveWords, unsigned count, unsigned limit) {
    if (!haveWords) return {};
    if (count == 0) return "No matches";
    if (count == 1) return "1 match";
    // A limit of 0 means no limit. With a limit of 1000, a count of 999 gives "999 matches" and
    // 1000 gives "At least 1000 matches"; the limit is printed because the count may lie above it.
    if (limit && count >= limit) return "At least " + std::to_string(limit) + " matches";
    return std::to_string(count) + " matches";
}

}  // namespace pelo::host
