#pragma once
// The user's standard folders as Windows names them (its known folders).
#include "host/seam/standard_folders.hpp"

namespace pelo::host::win32 {

// Any thread. A folder Windows cannot name stays unknown.
StandardFolders knownFolders();

}  // namespace pelo::host::win32
