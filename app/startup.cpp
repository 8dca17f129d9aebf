#include "app/startup.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "base/z85.hpp"
#include "bridge/channel_group.hpp"
#include "app/webview_setup.hpp"
#include "commands/builtin_groups.hpp"
#include "commands/resource_table.hpp"

namespace pelo::app {

[[noreturn]] void fatal(std::string_view message, std::optional<std::string_view> detail) {
    std::string line(message);
    if (detail) {
        line += ": ";
        line += *detail;
    }
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::fflush(stdout);
    // Windows, web views and threads may be half-built: end at once rather
    // than run destructors against them.
    std::_Exit(101);
}

// ---- stage 1 -----------------------------------------------------------------

Result<AppBuilder> createBuilder(const host::PlatformForms& forms) {
    AppBuilder builder;
    auto key = makeInvokeKey();
    if (!key) return std::unexpected(key.error());
    builder.invokeKey = std::move(*key);
    builder.callScript = renderCallScriptFor(builder.invokeKey, forms);
    return builder;
}

// ---- stage 2 -----------------------------------------------------------------

namespace {

struct ContextJob {
    const ContextFactory* factory;
    ContextOutcome outcome;
};

void* contextThreadMain(void* arg) {
    auto* job = static_cast<ContextJob*>(arg);
    // Linux keeps at most 15 characters of a thread name; the full name is
    // what failures are reported under.
    pthread_setname_np(pthread_self(), std::string(kContextThreadName.substr(0, 15)).c_str());
    try {
        auto ctx = (*job->factory)();
        if (ctx)
            job->outcome.context = std::move(*ctx);
        else
            job->outcome.error = ctx.error().message;
    } catch (const std::exception& e) {
        job->outcome.error = e.what();
    } catch (...) {
        job->outcome.error = "unknown failure";
    }
    return nullptr;
}

}  // namespace

ContextOutcome buildContextOnThread(const ContextFactory& factory) {
    ContextJob job{&factory, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstacksize(&attr, kContextThreadStack);
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, contextThreadMain, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        job.outcome.threadFailed = true;
        job.outcome.error = std::strerror(rc);
        return std::move(job.outcome);
    }
    pthread_join(thread, nullptr);
    return std::move(job.outcome);
}

context::AppContext buildContext(const ContextFactory& factory) {
    auto outcome = buildContextOnThread(factory);
    if (outcome.threadFailed) fatal("unable to create thread with 8MiB stack", outcome.error);
    if (!outcome.context) {
        std::string report = "thread '" + std::string(kContextThreadName) + "' failed: " + outcome.error + "\n";
        std::fwrite(report.data(), 1, report.size(), stderr);
        fatal("the generated Mirel `Context` panicked during creation");
    }
    return std::move(*outcome.context);
}

// ---- stage 3 -----------------------------------------------------------------

std::optional<std::string> fixedRuntimeFolder(std::string_view exePath, std::string_view runtimePath,
                                              bool windowsStyle) {
    const std::string_view seps = windowsStyle ? "\\/" : "/";
    size_t cut = exePath.find_last_of(seps);
    if (exePath.empty() || cut == std::string_view::npos) return std::nullopt;
    std::string folder(exePath.substr(0, cut));
    if (folder.empty() || (windowsStyle && folder.size() == 2 && folder[1] == ':')) folder += exePath[cut];
    // An absolute runtime path replaces the folder, as joining paths does.
    bool absolute = windowsStyle ? (runtimePath.size() >= 2 && runtimePath[1] == ':') ||
                                       runtimePath.starts_with("\\") || runtimePath.starts_with("/")
                                 : runtimePath.starts_with("/");
    if (absolute) return std::string(runtimePath);
    if (runtimePath.empty()) return folder;
    const char sep = windowsStyle ? '\\' : '/';
    if (folder.find_last_of(seps) != folder.size() - 1) folder += sep;
    return folder + std::string(runtimePath);
}

ArgsSnapshot currentArgs() {
    ArgsSnapshot snapshot;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        snapshot.args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return snapshot;
}

Result<void> registerGroups(Application& app) {
    commands::ShellServices services;
    services.runtime = app.runtime.get();
    services.context = app.context;
    services.pool = app.pool;
    services.pages = app.pages;
    services.channelQueue = app.channelQueue;
    services.events = app.events;
    services.resources = std::make_shared<commands::ResourceTables>();
    auto setup = [parts = webviewParts(app)](const context::WindowSettings& settings) {
        return webviewSetupFor(parts, settings);
    };
    for (auto& group : commands::builtinGroups(services, setup))
        if (auto ok = app.groups->add(std::move(group)); !ok) return ok;
    return {};
}

namespace {

void applyFixedRuntimeFolder(const context::AppSettings& settings) {
    if (!settings.webviewFixedRuntime) return;
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return;
    if (auto folder = fixedRuntimeFolder(std::string_view(exe, static_cast<size_t>(n)),
                                         settings.webviewFixedRuntimePath, false))
        setenv("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", folder->c_str(), 1);
}

}  // namespace

Result<std::unique_ptr<Application>> buildApplication(AppBuilder builder, context::AppContext ctx,
                                                      const HostEntry& host) {
    auto app = std::make_unique<Application>();
    app->context = std::make_shared<const context::AppContext>(std::move(ctx));
    app->invokeKey = std::move(builder.invokeKey);
    app->callScript = std::move(builder.callScript);
    app->groups = std::move(builder.groups);
    app->state = std::move(builder.state);

    applyFixedRuntimeFolder(app->context->settings);

    auto runtime = host.createRuntime(*app->context);
    if (!runtime) return std::unexpected(runtime.error());
    app->runtime = std::move(*runtime);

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

    app->state->manage(std::make_shared<ArgsSnapshot>(currentArgs()));
    app->state->manage(std::make_shared<ScopeRecord>());
    app->state->manage(queue);

    if (auto ok = app->groups->add(std::make_shared<bridge::ChannelGroup>(queue)); !ok)
        return std::unexpected(ok.error());

    if (auto ok = app->groups->initializeAll(app->context->settings.groupConfig); !ok)
        return std::unexpected(ok.error());
    return app;
}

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
                if (setupFailed) *setupFailed = true;
                return std::unexpected(window.error());
            }
            bridge::attachWindowEvents(app.events, **window);
            app.events->announceWindowCreated(settings.label);
            app.events->announceWebviewCreated(settings.label);
        }
        return {};  // the asset store's set-up and the setup hook do nothing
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
    return *status;
}

}  // namespace pelo::app
