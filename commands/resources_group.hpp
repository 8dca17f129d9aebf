#pragma once
// The "resources" command group:
//
//   close {rid} -> null: releases the object from the calling web view's
//   table, else the calling window's, else the application's.
#include <memory>

#include "bridge/command_group.hpp"
#include "commands/services.hpp"

namespace pelo::commands {

std::shared_ptr<bridge::CommandGroup> makeResourcesGroup(const ShellServices& services);

}  // namespace pelo::commands
