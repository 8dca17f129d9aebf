// Entry point of the Windows build: the Win32 host with the compiled-in
// context. A GUI program built with -municode: the C runtime calls wmain, and
// the arguments come from the process layer, not from the entry point.
#include "app/startup.hpp"
#include "context/packed_assets.hpp"
#include "host/win32/win32_host.hpp"

int wmain() {
    using namespace pelo;
    app::HostEntry host{
        host::win32::platformForms(),
        [](const context::AppContext& ctx) {
            host::win32::Win32Options options;
            options.identifier = ctx.settings.identifier;
            return host::win32::createRuntime(std::move(options));
        },
    };
    return app::runShell(host, [] { return context::createContext(generated::kErpUrl); });
}
