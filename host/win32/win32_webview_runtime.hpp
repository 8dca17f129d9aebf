#pragma once
// Finding the web engine's runtime (the Evergreen WebView2 runtime, as its
// installer records it in the registry) and telling the user when it is
// missing.
#include <optional>
#include <string>
#include <vector>

namespace pelo::host::win32 {

// The runtime's version values of every install scope (per machine, per
// user), each nullopt where the scope has none.
std::vector<std::optional<std::string>> webRuntimeVersions();

// Whether any scope holds an installed runtime.
bool webRuntimeInstalled();

// The runtime-missing task dialog: no owner, title "Error", the error icon,
// one OK button, cancellable, with the download page as a link that opens in
// the default browser. Returns when the user has closed it.
void showRuntimeMissingDialog();

}  // namespace pelo::host::win32
