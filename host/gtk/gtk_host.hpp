#pragma once
// The Linux host: GTK 3 windows with WebKitGTK 4.1 web views.
#include <memory>
#include <string>

#include "base/error.hpp"
#include "host/seam/host.hpp"

namespace pelo::host::gtk {

// The page-visible forms of this platform.
PlatformForms platformForms();

struct GtkOptions {
    std::string identifier;  // names the profile folder
};

// Initialises GTK on the calling thread, which becomes the UI thread.
// Fails when no display can be opened.
Result<std::unique_ptr<Runtime>> createRuntime(GtkOptions options);

}  // namespace pelo::host::gtk
