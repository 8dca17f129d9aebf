// Ends the shell while commands are in flight: the real start-up
// (buildApplication / runApplication) on the real GTK runtime, with the main
// window on the test page pages/teardown.html. Besides the page's own calls,
// a feeder thread hands commands straight to the command groups, as the
// judgement step would, window creation included (which builds the page
// scripts of a new web view on a worker).
//
//   pelo_teardown_probe close   the page floods window queries; the window is
//                               closed like its close button; exit status 0
//   pelo_teardown_probe exit    the page fires 2000 calls at once; the
//                               application exits with code 7 meanwhile
//   pelo_teardown_probe quit    the page listens for the blur of its focused
//                               window and floods; the application quits with
//                               the window open (the Quit menu item); status 0
//
// When the loop has ended it tears the application down at once, as the
// program does, and returns the loop's exit code. It prints one line per
// finding ("FAIL: ...") and "exit <code>" at the end. Run under Xvfb (teardown_test.sh), which also
// watches it for hangs.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/startup.hpp"
#include "bridge/event_bus.hpp"
#include "context/packed_assets.hpp"
#include "host/gtk/gtk_host.hpp"

namespace {

using namespace pelo;

int failures = 0;

void failure(const std::string& text) {
    std::printf("FAIL: %s\n", text.c_str());
    std::fflush(stdout);
    ++failures;
}

// Hands calls to the command groups from a thread of its own, keeping up to
// kInFlight unanswered, until stopped.
class Feeder {
public:
    explicit Feeder(std::shared_ptr<bridge::CommandRegistry> groups) : groups_(std::move(groups)) {}
    ~Feeder() { stop(); }

    void start() {
        thread_ = std::thread([this] { run(); });
    }
    void stop() {
        {
            std::lock_guard lock(flow_->mutex);
            flow_->stopping = true;
        }
        flow_->wake.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    struct Call {
        const char* group;
        const char* command;
        const char* args;
    };
    // Shared with the answer sinks, which may outlive the feeder.
    struct Flow {
        std::mutex mutex;
        std::condition_variable wake;
        int inFlight = 0;
        bool stopping = false;
    };

    void run() {
        static const Call calls[] = {
            {"window", "inner_size", "{}"},
            {"window", "create", R"({"options": {"label": "main"}})"},
            {"window", "get_all_windows", "{}"},
            {"webview", "get_all_webviews", "{}"},
            {"event", "emit", R"({"event": "teardown-feeder", "payload": 1})"},
            {"window", "title", "{}"},
        };
        for (std::size_t i = 0;; ++i) {
            {
                std::unique_lock lock(flow_->mutex);
                flow_->wake.wait(lock, [&] { return flow_->stopping || flow_->inFlight < kInFlight; });
                if (flow_->stopping) return;
                ++flow_->inFlight;
            }
            const Call& c = calls[i % std::size(calls)];
            bridge::Invocation call;
            call.command = c.command;
            call.fullCommand = std::string("plugin:") + c.group + "|" + c.command;
            call.request.command = call.fullCommand;
            call.request.body = bridge::CallBody::fromJson(Json::parse(c.args));
            call.webviewLabel = "main";
            call.windowLabel = "main";
            call.sink = bridge::AnswerSink([flow = flow_](bridge::Answer) {
                {
                    std::lock_guard lock(flow->mutex);
                    --flow->inFlight;
                }
                flow->wake.notify_all();
            });
            groups_->dispatch(c.group, std::move(call));
        }
    }

    static constexpr int kInFlight = 32;
    std::shared_ptr<bridge::CommandRegistry> groups_;
    std::shared_ptr<Flow> flow_ = std::make_shared<Flow>();
    std::thread thread_;
};

int probe(const std::string& mode) {
    const int expected = mode == "exit" ? 7 : 0;
    const std::string page = mode == "close" ? "flood" : mode == "exit" ? "burst" : "focus";

    auto builder = app::createBuilder(host::gtk::platformForms());
    if (!builder) return failure("no builder: " + builder.error().message), 2;
    auto ctx = context::createContext(generated::kErpUrl);
    if (!ctx) return failure("no context: " + ctx.error().message), 2;
    ctx->settings.windows.front().url = {context::WebviewUrl::Kind::App, "teardown.html#" + page};
    const app::HostEntry host{host::gtk::platformForms(), [](const context::AppContext& c) {
                                  return host::gtk::createRuntime({c.settings.identifier});
                              }};
    auto built = app::buildApplication(std::move(*builder), std::move(*ctx), host);
    if (!built) return failure("no application: " + built.error().message), 2;
    std::unique_ptr<app::Application> application = std::move(*built);
    host::Runtime& runtime = *application->runtime;

    // The page emits "teardown-ready" once its calls flow; the probe then
    // ends the shell the way the mode says, from the UI thread.
    auto once = std::make_shared<std::atomic<bool>>(false);
    (void)application->events->listen(
        "teardown-ready", bridge::EventTarget::any(), [&runtime, once, mode, expected](const bridge::Event&) {
            if (once->exchange(true)) return;
            (void)runtime.post([&runtime, mode, expected] {
                if (mode == "close") {
                    if (host::Window* window = runtime.findWindow("main")) window->close();
                } else {
                    runtime.exit(expected);
                }
            });
        });

    Feeder feeder(application->groups);
    feeder.start();
    auto status = app::runApplication(*application);
    feeder.stop();
    if (!status) return failure("the loop failed: " + status.error().message), 2;
    if (*status != expected) failure("the loop ended with " + std::to_string(*status));

    // As the program does: the application goes at once, with the feeder's
    // and the page's last commands still queued or running.
    application.reset();
    return *status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "close" && mode != "exit" && mode != "quit") {
        std::fprintf(stderr, "usage: %s close|exit|quit\n", argv[0]);
        return 2;
    }
    const int status = probe(mode);
    std::printf("exit %d\n", status);
    std::fflush(stdout);
    return failures ? 1 : status;
}
