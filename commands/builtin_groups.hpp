#pragma once
// The built-in command groups, in their registration order.
#include <memory>
#include <vector>

#include "bridge/command_group.hpp"

namespace pelo::commands {

std::vector<std::shared_ptr<bridge::CommandGroup>> builtinGroups();

}  // namespace pelo::commands
