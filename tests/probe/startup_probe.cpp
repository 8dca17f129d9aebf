// Runs the real start-up sequence against the fake host, so tests can watch
// its fatal paths from outside the process (standard error, exit status).
//
//   pelo_startup_probe bad-url | setup-fails | ok
//   pelo_startup_probe args ...   (prints the arguments as the process layer
//                                  splits the command line, one per line)
#include <cstring>
#include <iostream>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "app/startup.hpp"
#include "host/seam/process.hpp"
#include "support/fake_host.hpp"

int main(int argc, char** argv) {
    using namespace pelo;
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);  // "\n" stays one byte, as the test reads it
#endif
    const std::string mode = argc > 1 ? argv[1] : "ok";
    if (mode == "args") {
        for (const auto& arg : host::process::arguments()) std::cout << "[" << arg << "]\n";
        return 0;
    }
    app::HostEntry host{
        testing::FakeRuntime::linuxForms(),
        [mode](const context::AppContext&) -> Result<std::unique_ptr<host::Runtime>> {
            auto runtime = std::make_unique<testing::FakeRuntime>();
            if (mode == "setup-fails") runtime->failNextWindow = "failed to create window";
            // Once the windows exist, end the loop as closing the last one would.
            if (mode == "ok") (void)runtime->post([r = runtime.get()] { r->exit(0); });
            return std::unique_ptr<host::Runtime>(std::move(runtime));
        },
    };
    const std::string url = mode == "bad-url" ? "not a url" : "https://erp.example.com/pelo";
    int status = app::runShell(host, [url] { return context::createContext(url); });
    std::cout << "exit " << status << "\n";
    return status;
}
