#pragma once
// The built-in command groups, in their registration order.
#include <memory>
#include <vector>

#include "bridge/command_group.hpp"
#include "commands/services.hpp"
#include "commands/window_group.hpp"

namespace pelo::commands {

// path, event, window, webview, app, resources, image, menu.
std::vector<std::shared_ptr<bridge::CommandGroup>> builtinGroups(const ShellServices& services,
                                                                 WebviewSetupFactory webviewSetup);

}  // namespace pelo::commands
