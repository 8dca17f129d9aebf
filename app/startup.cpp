/*
 * Takes the process from nothing to a running event loop and down again. runShell hands the result
 * of each stage to the next: a builder with the invoke key and call script, a context made on a
 * thread of its own, an Application wired from both, then the loop. Failures travel up as Result
 * values or outcome fields and become a process exit in fatal, which buildContext and runShell
 * call. The order inside buildApplication matters, because later objects are constructed from
 * earlier ones.
 */
#include "app/startup.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "base/z85.hpp"
#include "bridge/channel_group.hpp"
#include "app/webview_setup.hpp"
#include "commands/builtin_groups.hpp"
#include "commands/resource_table.hpp"
#include "host/seam/process.hpp"

namespace pelo::app {

[[noreturn]] void fatal(std::string_view message, std::optional<std::string_view> detail) {
    std::string line(message);
    if (detail) {
        line += ": ";
        line += *detail;
    }
    line += "\n";
    // std::_Exit does not flush C streams, so text still buffered for standard output would be
    // lost without this call.
    std::fflush(stdout);
    host::process::writeStandardError(line);
    // Windows, web views and threads may be half-built: end at once rather
    // than run destructors against them.
    std::_Exit(101);
}

// ---- stage 1 -----------------------------------------------------------------

Result<std::string> makeInvokeKey() {
    // Z85 maps 4 bytes to 5 characters, so the array length has to stay a multiple of 4.
    std::array<std::uint8_t, 16> bytes{};
    if (auto ok = host::process::randomBytes(bytes); !ok) return std::unexpected(ok.error());
    return z85Encode(bytes);
}

Result<AppBuilder> createBuilder(const host::PlatformForms& forms) {
    AppBuilder builder;
    auto key = makeInvokeKey();
    if (!key) return std::unexpected(key.error());
    builder.invokeKey = std::move(*key);
    // The script is rendered from the key stored just above, and the same key later goes to the
    // Authority; calls made through the script and the check of those calls depend on the two
    // staying a pair.
    builder.callScript = renderCallScriptFor(builder.invokeKey, forms);
    return builder;
}

// ---- stage 2 -----------------------------------------------------------------

ContextOutcome buildContextOnThread(const ContextFactory& factory) {
    // The lambda writes into this local by reference, so runOnThread must not return before the
    // thread has finished.
    ContextOutcome outcome;
    auto started = host::process::runOnThread(kContextThreadName, kContextThreadStack, [&] {
        // Exceptions are turned into text inside the lambda, so none has to cross the thread
        // boundary. A factory that returns an Error ends in the same field.
        try {
            auto ctx = factory();
            if (ctx)
                outcome.context = std::move(*ctx);
            else
                outcome.error = ctx.error().message;
        } catch (const std::exception& e) {
            outcome.error = e.what();
        } catch (...) {
            outcome.error = "unknown failure";
        }
    });
    if (!started) {
        outcome.threadFailed = true;
        outcome.error = started.error().message;
    }
    return outcome;
}

context::AppContext buildContext(const ContextFactory& factory) {
    auto outcome = buildContextOnThread(factory);
    // Tested before the context, which is empty in this case too; the other order would report a
    // thread that never started as a factory that failed.
    if (outcome.threadFailed) fatal("unable to create thread with 8MiB stack", outcome.error);
    if (!outcome.context) {
        // The cause gets a line of its own first, since the fatal message after it carries no
        // detail.
        host::process::writeStandardError("thread '" + std::string(kContextThreadName) + "' failed: " + outcome.error + "\n");
        fatal("the generated Mirel `Context` panicked during creation");
    }
    return std::move(*outcome.context);
}

// ---- stage 3 -----------------------------------------------------------------

std::optional<std::string> fixedRuntimeFolder(std::string_view exePath, std::string_view runtimePath,
                                              bool windowsStyle) {
    const std::string_view seps = windowsStyle ? "\\/" : "/";
    // For "C:\app\x.exe" and "rt" in Windows style the cut is at 6, the folder becomes "C:\app"
    // and the result "C:\app\rt".
    size_t cut = exePath.find_last_of(seps);
    if (exePath.empty() || cut == std::string_view::npos) return std::nullopt;
    std::string folder(exePath.substr(0, cut));
    // Cutting at a root loses the root's own separator, so it is put back: "/x" leaves "" and
    // becomes "/", "C:\x.exe" leaves "C:" and becomes "C:\". Without it, "C:" would mean the
    // current directory of that drive.
    if (folder.empty() || (windowsStyle && folder.size() == 2 && folder[1] == ':')) folder += exePath[cut];
    // An absolute runtime path replaces the folder, as joining paths does.
    bool absolute = windowsStyle ? (runtimePath.size() >= 2 && runtimePath[1] == ':') ||
                                       runtimePath.starts_with("\\") || runtimePath.starts_with("/")
                                 : runtimePath.starts_with("/");
    if (absolute) return std::string(runtimePath);
    if (runtimePath.empty()) return folder;
    const char sep = windowsStyle ? '\\' : '/';
    // A restored root already ends in a separator and gets no second one: "/" and "rt" give "/rt".
    if (folder.find_last_of(seps) != folder.size() - 1) folder += sep;
    return folder + std::string(runtimePath);
}

ArgsSnapshot currentArgs() { return ArgsSnapshot{host::process::arguments()}; }

Result<void> registerGroups(Application& app) {
    // The runtime is passed as a raw pointer while the other services are shared, so the runtime
    // has to outlive the groups; ~Application resets it after them.
    commands::ShellServices services;
    services.runtime = app.runtime.get();
    services.context = app.context;
    services.pool = app.pool;
    services.pages = app.pages;
    services.channelQueue = app.channelQueue;
    services.events = app.events;
    // Must exist before webviewParts runs below. That call copies weak pointers out of the
    // members, and one copied from a null member stays empty even if the member is filled later.
    if (!app.resources) app.resources = std::make_shared<commands::ResourceTables>();
    services.resources = app.resources;
    auto setup = [parts = webviewParts(app)](const context::WindowSettings& settings) {
        return webviewSetupFor(parts, settings);
    };
    for (auto& group : commands::builtinGroups(services, setup))
        if (auto ok = app.groups->add(std::move(group)); !ok) return ok;
    return {};
}

namespace {

// WebView2 reads this variable for the folder of the browser binaries it should load. When no
// fixed runtime is asked for, or the folder cannot be worked out, the variable keeps its value and
// start-up goes on.
void applyFixedRuntimeFolder(const context::AppSettings& settings) {
    if (!settings.webviewFixedRuntime) return;
    auto exe = host::process::executablePath();
    if (!exe) return;
    if (auto folder = fixedRuntimeFolder(*exe, settings.webviewFixedRuntimePath, host::process::windowsPaths()))
        host::process::setEnvironmentVariable("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", *folder);
}

}  // namespace

Result<std::unique_ptr<Application>> buildApplication(AppBuilder builder, context::AppContext ctx,
                                                      const HostEntry& host) {
    auto app = std::make_unique<Application>();
    // Shared ownership comes first because the Authority gets an aliasing pointer to the access
    // member, which keeps the whole context alive and not just that member.
    app->context = std::make_shared<const context::AppContext>(std::move(ctx));
    app->invokeKey = std::move(builder.invokeKey);
    app->callScript = std::move(builder.callScript);
    app->groups = std::move(builder.groups);
    app->state = std::move(builder.state);

    // Done before the runtime is created, so that the variable is in place whenever the runtime
    // looks for it.
    applyFixedRuntimeFolder(app->context->settings);

    auto runtime = host.createRuntime(*app->context);
    if (!runtime) return std::unexpected(runtime.error());
    app->runtime = std::move(*runtime);

    // One queue serves the application, the shared state and the ChannelGroup, so all three work
    // on the same parked data.
    auto queue = std::make_shared<bridge::ChannelDataQueue>();
    app->channelQueue = queue;
    app->pages = std::make_shared<bridge::Pages>(*app->runtime);
    app->pool = std::make_shared<bridge::WorkerPool>(4);
    app->events = std::make_shared<bridge::EventBus>(app->pages);
    // The judgement step reads the registry only when calls arrive; it is
    // made first so that the window-creating commands can hand its
    // handlers to new web views.
    app->authority = std::make_shared<bridge::Authority>(
        std::shared_ptr<const context::AccessData>(app->context, &app->context->access), app->groups,
        bridge::Authority::Options{app->invokeKey, app->runtime->platform().appOriginBase, std::nullopt});
    app->protocol = std::make_shared<bridge::CallProtocol>(app->authority, app->pages, app->channelQueue);

    if (auto ok = registerGroups(*app); !ok) return std::unexpected(ok.error());

    // manage keeps the first value of a type, so anything the builder's state already held under
    // one of these types would stay.
    app->state->manage(std::make_shared<ArgsSnapshot>(currentArgs()));
    app->state->manage(std::make_shared<ScopeRecord>());
    app->state->manage(queue);

    if (auto ok = app->groups->add(std::make_shared<bridge::ChannelGroup>(queue, app->pool)); !ok)
        return std::unexpected(ok.error());

    // Comes after both registration steps, so the registry already holds the built-in groups and
    // the channel group.
    if (auto ok = app->groups->initializeAll(app->context->settings.groupConfig); !ok)
        return std::unexpected(ok.error());
    return app;
}

// Also runs for an Application that buildApplication gave up on halfway, hence the null checks on
// runtime and pool. Left to the language, members would go in reverse order of declaration, which
// would release the resources, the events and the pool before the protocol.
Application::~Application() {
    // 1. No new work; what is still queued is released unrun (run() has
    //    done this already when its loop ended).
    if (runtime) runtime->close();
    // 2. The commands still queued or running end (what needs the loop
    //    fails) and the workers are joined on this thread.
    if (pool) pool->shutdown();
    // 3. Windows and web views, without events.
    if (runtime) runtime->destroyWindows();
    // 4. The bridge objects, callers before what they call.
    protocol.reset();
    authority.reset();
    events.reset();
    groups.reset();
    resources.reset();
    pages.reset();
    channelQueue.reset();
    state.reset();
    pool.reset();
    // 5. Last, what all of them may reach by reference.
    runtime.reset();
    context.reset();
}

// ---- stage 4 -----------------------------------------------------------------

Result<int> runApplication(Application& app, bool* setupFailed) {
    return app.runtime->run([&app, setupFailed]() -> Result<void> {
        for (const auto& settings : app.context->settings.windows) {
            if (!settings.create) continue;
            auto window = app.runtime->createWindow(settings, app.context->defaultWindowIcon,
                                                    webviewSetupFor(webviewParts(app), settings));
            if (!window) {
                // runShell picks its fatal message by this flag. Windows made before the failing
                // one are not taken down here.
                if (setupFailed) *setupFailed = true;
                return std::unexpected(window.error());
            }
            // Event forwarding and resource clean-up are attached before the window is announced,
            // so whoever reacts to the announcement finds both in place.
            bridge::attachWindowEvents(app.events, **window);
            commands::dropWithWindow(app.resources, **window);
            app.events->announceWindowCreated(settings.label);
            app.events->announceWebviewCreated(settings.label);
        }
        app.context->assets.setup();
        return {};  // the setup hook does nothing
    });
}

// ---- stages 1 to 5 -------------------------------------------------------------

int runShell(const HostEntry& host, const ContextFactory& factory) {
    auto builder = createBuilder(host.forms);
    if (!builder) fatal("error while running mirel application", builder.error().message);
    auto ctx = buildContext(factory);
    auto app = buildApplication(std::move(*builder), std::move(ctx), host);
    if (!app) fatal("error while running mirel application", app.error().message);
    bool setupFailed = false;
    auto status = runApplication(**app, &setupFailed);
    if (!status)
        fatal(setupFailed ? "Failed to setup app" : "error while running mirel application", status.error().message);
    // On this path ~Application runs as the function returns; the fatal paths end the process
    // without it.
    return *status;
}

}  // namespace pelo::app
