#pragma once
// The "window" command group: queries and changes the top-level windows
// (size, position, state, decorations, cursor, taskbar, monitors) and
// creates new windows with their web view.
//
// Every command takes its arguments as members of one JSON object. The
// optional "label" names the target window; absent, null or empty it is the
// calling window. Sizes and positions are answered in physical pixels.
// Handlers run on the worker pool and reach windows only through
// Runtime::call, so every window operation happens on the UI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json.hpp"
#include "bridge/args.hpp"
#include "bridge/command_group.hpp"
#include "commands/services.hpp"
#include "commands/targets.hpp"
#include "commands/values.hpp"
#include "context/window_settings.hpp"
#include "host/seam/host.hpp"

namespace pelo::commands {

// The refusal of a label with characters other than letters, digits, "-",
// "/", ":" and "_".
inline constexpr std::string_view kInvalidLabelText =
    "Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.";

// Image arguments ("set_icon", "set_overlay_icon") that name a kept image are
// looked up in the calling web view's resource table of `services.resources`.
std::shared_ptr<bridge::CommandGroup> makeWindowGroup(const ShellServices& services,
                                                      WebviewSetupFactory webviewSetup);

// True for a label of letters and digits (in the Unicode sense), "-", "/", ":"
// and "_", with at least one character.
bool isValidWindowLabel(std::string_view label);

// Creates a window with its web view from the "options" argument (a
// `WindowSettings` record) on the UI thread; announces the window and its web
// view on the event bus when there is one. Refuses a label already taken by
// a window (and, with `checkWebviews`, by a web view).
Result<Json> createWindowFromOptions(const ShellServices& services, const WebviewSetupFactory& webviewSetup,
                                     const bridge::Invocation& call, bool checkWebviews);

}  // namespace pelo::commands
