// Entry point of the Linux build: the GTK host with the compiled-in context.
#include "app/startup.hpp"
#include "context/packed_assets.hpp"
#include "host/gtk/gtk_host.hpp"

int main() {
    using namespace pelo;
    app::HostEntry host{
        host::gtk::platformForms(),
        [](const context::AppContext& ctx) { return host::gtk::createRuntime({ctx.settings.identifier}); },
    };
    return app::runShell(host, [] { return context::createContext(generated::kErpUrl); });
}
