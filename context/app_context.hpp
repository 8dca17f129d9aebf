#pragma once
// The immutable application context: built once on the context-creation
// thread, read everywhere afterwards without locks.
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "context/access.hpp"
#include "context/asset_store.hpp"
#include "context/icon.hpp"
#include "context/window_settings.hpp"

namespace pelo::context {

struct SemVer {
    unsigned major = 0, minor = 0, patch = 0;
    std::string text() const;
};

struct ProductInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string packageName;
};

struct AppSettings {
    std::string productName;
    std::string version;
    std::string identifier;
    std::vector<WindowSettings> windows;
    std::string frontendDist;
    std::vector<std::string> bundleIcons;
    bool webviewFixedRuntime = false;       // install mode is the fixed-runtime mode
    std::string webviewFixedRuntimePath;    // its folder, in that mode
    bool webviewInstallSilent = true;
    Json groupConfig = Json::object();      // command-group configuration map
    bool freezePrototype = false;
};

struct AppContext {
    AppSettings settings;
    ProductInfo product;
    Icon defaultWindowIcon;
    AccessData access;   // manifests and the resolved access table
    AssetStore assets;   // the packed front-end folder
};

// The context factory. `erpUrl` is the address the main window opens (the
// build setting PELO_ERP_URL); a text that does not parse as a URL fails.
Result<AppContext> createContext(std::string_view erpUrl);

}  // namespace pelo::context
