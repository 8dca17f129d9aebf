#pragma once
// The user's standard folders as a platform names them. A host that knows
// them (Windows: its known folders) hands them to the core through
// Runtime::standardFolders; the path group resolves its directory kinds with
// them.
#include <optional>
#include <string>

namespace pelo::host {

// Each folder is unknown (nullopt) when the platform has none or it could
// not be determined. UTF-8 paths in the platform's form.
struct StandardFolders {
    std::optional<std::string> audio;
    std::optional<std::string> cache;       // local application data on Windows
    std::optional<std::string> config;      // roaming application data on Windows
    std::optional<std::string> data;        // roaming application data on Windows
    std::optional<std::string> localData;   // local application data on Windows
    std::optional<std::string> document;
    std::optional<std::string> download;
    std::optional<std::string> picture;
    std::optional<std::string> publicShare;
    std::optional<std::string> video;
    std::optional<std::string> resource;    // the folder holding the executable
    std::optional<std::string> temp;
    std::optional<std::string> desktop;
    std::optional<std::string> home;
    std::optional<std::string> templates;

    bool operator==(const StandardFolders&) const = default;
};

}  // namespace pelo::host
