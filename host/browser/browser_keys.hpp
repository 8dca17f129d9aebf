#pragma once
// A browser's keys, for a host whose engine binds none (WebKitGTK): which
// key press, once the page has let it pass, finds, prints, reloads or moves
// in the page's history, what the keys of the find bar do, and what the
// mouse's back and forward buttons do. The host reads its toolkit's key
// into a KeyChord and does what the answer names; zoom keys are not here
// (they are the web view's own setting, host/common/webview_options.hpp).
#include <cstdint>
#include <string>

namespace pelo::host {

// The keys that mean something to a browser; every other key is Other.
// Letters are named by the letter they type on a Latin layout.
enum class Key : std::uint8_t { Other, F, G, P, R, F3, F5, Left, Right, Escape, Enter };

struct KeyChord {
    Key key = Key::Other;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool super = false;  // the logo key (and Meta / Hyper)
    bool operator==(const KeyChord&) const = default;
};

enum class BrowserAction : std::uint8_t {
    None,
    Find,              // open the find bar (or focus it again)
    FindNext,          // the next match of the last search
    FindPrevious,      // the previous one
    Print,             // the print dialog
    Reload,            // reload, from the cache where it may
    ReloadFromServer,  // reload past the cache
    Back,              // history
    Forward,
};

// What a key the page let pass does in the page's window:
//   Ctrl+F find; F3, Ctrl+G next; Shift+F3, Ctrl+Shift+G previous;
//   Ctrl+P print; F5, Ctrl+R reload; Shift+F5, Ctrl+F5, Ctrl+Shift+R reload
//   from the server; Alt+Left back, Alt+Right forward.
// The modifiers must be exactly those (Caps Lock and Num Lock are not
// modifiers here); anything else is None.
BrowserAction browserKeyAction(const KeyChord& chord);

// Whether an action acts before the page sees its key. The history keys
// do: WebKitGTK takes an arrow key the page let pass as a scrolling key and
// never hands it back, so Alt+Left and Alt+Right would otherwise do nothing.
// Every other key acts only when the page let it pass.
bool actsBeforePage(BrowserAction action);

// The mouse's extra buttons, numbered as X11 numbers them: 8 back, 9 forward.
BrowserAction browserButtonAction(unsigned button);

enum class FindBarKey : std::uint8_t {
    None,      // the key is the text field's (or the window's, see below)
    Next,      // Enter, F3, Ctrl+G
    Previous,  // Shift+Enter, Shift+F3, Ctrl+Shift+G
    Close,     // Escape: close the bar and give the keys back to the page
    SelectAll, // Ctrl+F again: select the words to type new ones
};

// What a key pressed in the find bar does. A key it leaves (None) goes to
// the bar's text field, and the window's browser keys still apply to it
// (Ctrl+P prints while the bar has the focus).
FindBarKey findBarKeyAction(const KeyChord& chord);

// The find bar's count: "No matches", "1 match", "N matches", and "At least
// N matches" once the engine stopped counting at `limit`. Empty while no
// words are typed.
std::string findMatchText(bool haveWords, unsigned count, unsigned limit);

// The texts of the find bar, for the eye and the screen reader.
inline constexpr const char* kFindBarName = "Find in page";
inline constexpr const char* kFindPreviousName = "Previous match";
inline constexpr const char* kFindNextName = "Next match";
inline constexpr const char* kFindCloseName = "Close the find bar";

// How many matches the engine is asked to count at most.
inline constexpr unsigned kFindMatchLimit = 1000;

}  // namespace pelo::host
