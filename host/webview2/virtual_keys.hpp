#pragma once
// Menu shortcuts as Windows knows them: an accelerator's key as a virtual-key
// code with the modifiers an accelerator table can hold, and the text a menu
// shows beside the item.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "host/common/accelerator.hpp"

namespace pelo::host {

// The virtual-key code of a canonical key name (host/common/accelerator.hpp);
// nullopt for a name Windows has no key for. Punctuation keys are those of
// the US layout ("=" and "+" share a key there).
std::optional<std::uint16_t> windowsVirtualKey(std::string_view key);

struct WindowsShortcut {
    std::uint16_t virtualKey = 0;
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool operator==(const WindowsShortcut&) const = default;
};

// An accelerator as an accelerator-table entry. Fails with "invalid
// accelerator `<text>`: ..." for a key Windows has no code for and for the
// Windows key, which accelerator tables cannot hold.
Result<WindowsShortcut> windowsShortcut(const Accelerator& accelerator, std::string_view text);

// "Ctrl+Alt+Shift+S", as Windows menus show a shortcut.
std::string windowsShortcutText(const Accelerator& accelerator);

}  // namespace pelo::host
