#pragma once
// The "image" command group: RGBA images kept in the calling web view's
// resource table.
//
//   new {rgba, width, height} -> rid      from_bytes {bytes} -> rid (PNG)
//   from_path {path} -> rid (PNG)         rgba {rid} -> raw bytes
//   size {rid} -> {width, height}
#include <memory>

#include "bridge/command_group.hpp"
#include "commands/services.hpp"

namespace pelo::commands {

std::shared_ptr<bridge::CommandGroup> makeImageGroup(const ShellServices& services);

}  // namespace pelo::commands
