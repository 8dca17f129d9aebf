#pragma once
// The "webview" command group: queries and changes the web views inside
// the windows and creates windows holding one web view.
//
// The optional "label" names the target web view; absent, null or empty it
// is the calling web view. Every web view of this shell is the content of a
// window and has that window's label.
#include <memory>

#include "bridge/command_group.hpp"
#include "commands/services.hpp"
#include "commands/window_group.hpp"

namespace pelo::commands {

std::shared_ptr<bridge::CommandGroup> makeWebviewGroup(const ShellServices& services,
                                                       WebviewSetupFactory webviewSetup);

}  // namespace pelo::commands
