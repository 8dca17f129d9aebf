#pragma once
// The start-up sequence: builder, context on its own thread, application,
// run loop, fatal report.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/shared_state.hpp"
#include "base/error.hpp"
#include "bridge/authority.hpp"
#include "bridge/call_protocol.hpp"
#include "bridge/channel_data_queue.hpp"
#include "bridge/command_group.hpp"
#include "bridge/event_bus.hpp"
#include "bridge/pages.hpp"
#include "bridge/worker_pool.hpp"
#include "commands/resource_table.hpp"
#include "context/app_context.hpp"
#include "host/seam/host.hpp"

namespace pelo::app {

inline constexpr std::string_view kContextThreadName = "generated mirel context creation";
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

using ContextFactory = std::function<Result<context::AppContext>()>;

// How start-up reaches a platform host: its page-visible forms (known before
// the runtime exists) and the factory of its runtime.
struct HostEntry {
    host::PlatformForms forms;
    std::function<Result<std::unique_ptr<host::Runtime>>(const context::AppContext&)> createRuntime;
};

// Stage 1: the app builder.
struct AppBuilder {
    std::string invokeKey;
    std::string callScript;
    std::shared_ptr<bridge::CommandRegistry> groups = std::make_shared<bridge::CommandRegistry>();
    std::shared_ptr<SharedState> state = std::make_shared<SharedState>();
};

// The built application (stage 3), owned by the main thread.
//
// Its end is an order of its own (~Application), not the order of the
// members: once the loop has ended
//   1. no new work: the runtime accepts nothing more and releases what is
//      still queued, so a command waiting for the UI thread fails with "the
//      event loop has been closed";
//   2. the worker pool finishes the commands still queued or running and is
//      joined, here on the main thread, before anything a job reaches goes;
//   3. the windows and their web views go, their signal handlers
//      disconnected first: no window event reaches the event bus, and the
//      web views let go of the handlers of the call protocol;
//   4. the bridge objects, callers before what they call;
//   5. the runtime, which everything above may hold by reference, and the
//      context.
struct Application {
    std::shared_ptr<const context::AppContext> context;
    std::unique_ptr<host::Runtime> runtime;
    std::string invokeKey;
    std::string callScript;
    std::shared_ptr<bridge::CommandRegistry> groups;
    std::shared_ptr<SharedState> state;
    std::shared_ptr<bridge::ChannelDataQueue> channelQueue;
    std::shared_ptr<bridge::Pages> pages;
    std::shared_ptr<bridge::Authority> authority;
    std::shared_ptr<bridge::CallProtocol> protocol;
    std::shared_ptr<bridge::WorkerPool> pool;
    std::shared_ptr<bridge::EventBus> events;
    std::shared_ptr<commands::ResourceTables> resources;

    Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    ~Application();
};

// The per-process invoke key: 16 bytes of the system's random source,
// Z85-encoded (20 characters).
Result<std::string> makeInvokeKey();

Result<AppBuilder> createBuilder(const host::PlatformForms& forms);

// Stage 2: runs the factory on a thread named kContextThreadName with an
// 8 MiB stack and waits for it. Failures end the process (status 101).
context::AppContext buildContext(const ContextFactory& factory);

// The same, reporting instead of exiting: the context, or the error text
// (`threadFailed` tells whether the thread could not be started).
struct ContextOutcome {
    std::optional<context::AppContext> context;
    std::string error;
    bool threadFailed = false;
};
ContextOutcome buildContextOnThread(const ContextFactory& factory);

// Stage 3.
Result<std::unique_ptr<Application>> buildApplication(AppBuilder builder, context::AppContext ctx,
                                                      const HostEntry& host);

// Registers the built-in command groups, in order. The call protocol exists
// already: the window-creating commands hand its handlers to new web views.
Result<void> registerGroups(Application& app);

// Stage 4: runs the loop; the setup step creates the windows. `setupFailed`
// tells a failed setup step from a failed loop.
Result<int> runApplication(Application& app, bool* setupFailed = nullptr);

// Stages 1 to 5; returns the exit status of the run loop. Fatal paths write
// their message on standard error and end the process with status 101.
int runShell(const HostEntry& host, const ContextFactory& factory);

// Writes "message" (+ ": " + detail when given) and a line feed on standard
// error and ends the process with status 101.
[[noreturn]] void fatal(std::string_view message, std::optional<std::string_view> detail = std::nullopt);

// Where a fixed web-view runtime lives: the folder of the executable joined
// with `runtimePath`. Windows paths when `windowsStyle`, else POSIX paths.
// Empty when the executable's folder cannot be determined.
std::optional<std::string> fixedRuntimeFolder(std::string_view exePath, std::string_view runtimePath,
                                              bool windowsStyle);

// The arguments of this process, as the platform splits its command line.
ArgsSnapshot currentArgs();

}  // namespace pelo::app
