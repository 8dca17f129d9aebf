// End-to-end benchmark in the real engine (run under Xvfb: bench/e2e_bench.sh).
//
// Round trips (the default, or "calls"): the real shell (start-up, bridge,
// GTK host) with its main window on bench/pages/bench.html of its app
// origin and an echo command group that only this program registers, and in
// the same process a bare WebKitGTK web view (bare_webview.hpp) that answers
// the same requests itself. Batches alternate between them: small calls,
// then echoes of 64 KiB, 1 MiB and 8 MiB, through
//   shell    invoke() of the echo command (or --command, e.g. plugin:path|normalize)
//   bytes    the bare view's scheme answering a fetch POST of raw bytes
//   json     the same with JSON text both ways, parsed and written in the page
//   message  the bare view's script-message channel, answered by a script
// and, as a fifth, the json floor from the shell's own page: the same echo
// handler registered on the shell's web context as well.
// Each round trip is timed in the page (performance.now()); the program
// prints median and p99 of each, and the shell's ratio to each floor.
//
// Start-up ("startup"): the shell (this program again, as --startup-child)
// and a bare WebKitGTK window (pelo_bench_bare), started in turn: exec to
// the window mapped, to the first page loaded, and the resident memory of
// the process and of the engine's processes below it. Medians side by side.
//
// It prints figures and fails only when something breaks (a wrong echo, a
// batch that never reports, a child that does not start).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/startup.hpp"
#include "bare_webview.hpp"
#include "commands/services.hpp"
#include "context/packed_assets.hpp"
#include "host/gtk/gtk_host.hpp"

namespace pelo::bench {
namespace {

// ---- options ----------------------------------------------------------------------------

struct Options {
    bool calls = true;
    bool startup = true;
    int rounds = 4;     // alternating rounds; each runs every size on every target
    int warmup = 50;    // unrecorded small calls per target first
    int small = 500;    // small calls per target and round
    int n64k = 100;     // 64 KiB echoes per target and round
    int n1m = 10;
    int n8m = 3;
    int bursts = 5;       // bursts per target and round
    int burstSize = 1000; // small calls at once in a burst
    int startupRuns = 7;  // start-ups of each kind
    int settleMs = 500;   // after the page has loaded, before memory is read
    int batchTimeoutS = 300;
    std::string command = "plugin:path|normalize";
    std::string argument = "path";
    std::string bare;  // pelo_bench_bare; by default beside this program
};

void usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s [calls|startup] [--quick] [--rounds=N] [--warmup=N] [--small=N] [--n64k=N]\n"
                 "          [--n1m=N] [--n8m=N] [--bursts=N] [--burst-size=N] [--startup-runs=N] [--settle-ms=N]\n"
                 "          [--batch-timeout=S] [--command=plugin:bench|echo --argument=data] [--bare=PATH]\n",
                 self);
}

std::optional<Options> parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* name) -> std::optional<std::string> {
            const std::string prefix = std::string(name) + "=";
            if (arg.starts_with(prefix)) return arg.substr(prefix.size());
            return std::nullopt;
        };
        auto number = [&](const char* name, int& out) {
            auto v = value(name);
            if (!v) return false;
            out = std::atoi(v->c_str());
            return true;
        };
        if (arg == "calls") {
            o.startup = false;
        } else if (arg == "startup") {
            o.calls = false;
        } else if (arg == "--quick") {
            // Proves that everything still runs; its figures mean nothing.
            o.rounds = 1, o.warmup = 5, o.small = 20, o.n64k = 3, o.n1m = 1, o.n8m = 0, o.bursts = 1, o.burstSize = 100;
            o.startupRuns = 1, o.settleMs = 100, o.batchTimeoutS = 60;
        } else if (number("--rounds", o.rounds) || number("--warmup", o.warmup) || number("--small", o.small) ||
                   number("--n64k", o.n64k) || number("--n1m", o.n1m) || number("--n8m", o.n8m) ||
                   number("--startup-runs", o.startupRuns) || number("--settle-ms", o.settleMs) ||
                   number("--batch-timeout", o.batchTimeoutS) || number("--bursts", o.bursts) ||
                   number("--burst-size", o.burstSize)) {
        } else if (auto v = value("--command")) {
            o.command = *v;
        } else if (auto v = value("--argument")) {
            o.argument = *v;
        } else if (auto v = value("--bare")) {
            o.bare = *v;
        } else {
            return std::nullopt;
        }
    }
    return o;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// ---- statistics -------------------------------------------------------------------------

struct Figures {
    std::size_t count = 0;
    double median = 0;
    double p99 = 0;
};

// Nearest rank.
double percentile(std::vector<double> sorted, double p) {
    if (sorted.empty()) return NAN;
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

Figures figuresOf(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    Figures f;
    f.count = samples.size();
    if (samples.empty()) return f;
    const std::size_t n = samples.size();
    f.median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    f.p99 = percentile(samples, 99);
    return f;
}

// ---- round trips ------------------------------------------------------------------------

enum Target { kShell, kBytes, kJson, kMessage, kShellFloor, kTargets };
constexpr std::array<const char*, kTargets> kTargetKinds = {"shell", "bytes", "json", "message", "json"};

// The web view in `widget` or below it, other than `skip`.
WebKitWebView* findWebView(GtkWidget* widget, WebKitWebView* skip) {
    if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget) == skip ? nullptr : WEBKIT_WEB_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    WebKitWebView* found = nullptr;
    for (GList* c = children; c && !found; c = c->next) found = findWebView(GTK_WIDGET(c->data), skip);
    g_list_free(children);
    return found;
}

struct Size {
    std::string label;
    long bytes;  // 0: the small call; a burst: the calls at once
    int perRound;
    const char* workload = "echo";  // "echo", "rgba" or "burst" (timing.js)
    bool hasMessage = true;         // the message floor takes part
    // The targets of this row.
    bool runs(Target t) const { return perRound > 0 && (hasMessage || t != kMessage); }
};

struct Batch {
    Target target;
    std::size_t size;  // index into the sizes
    int count;
    int round;  // -1: the warm-up, not recorded
};

// Grants the benchmark's own commands to the pages that may call the path
// commands (the app origin's main window).
void grantBenchCommands(context::AppContext& ctx) {
    auto& allowed = ctx.access.resolved.allowed;
    const auto granted = allowed.find("plugin:path|normalize");
    if (granted == allowed.end()) return;
    const auto grants = granted->second;
    allowed["plugin:bench|echo"] = grants;
    allowed["plugin:bench|report"] = grants;
}

// "echo" answers its "data" argument as it came; "report" hands what the
// page measured to the program. They run on the worker pool like every
// command of the shell.
class BenchGroup final : public commands::TableGroup {
public:
    BenchGroup(std::shared_ptr<bridge::WorkerPool> pool, std::function<void(Json)> report)
        : TableGroup("bench", std::move(pool)) {
        add("echo", [](const bridge::Invocation& call) -> commands::CommandResult {
            const Json& args = call.request.body.json;
            const auto data = args.is_object() ? args.find("data") : args.end();
            if (!args.is_object() || data == args.end()) return fail("missing data");
            return commands::ok(*data);
        });
        add("report", [report = std::move(report)](const bridge::Invocation& call) -> commands::CommandResult {
            report(call.request.body.json);
            return commands::okNull();
        });
    }
};

class Driver {
public:
    Driver(const Options& options, host::Runtime& runtime) : options_(options), runtime_(runtime) {
        sizes_ = {{"small call", 0, options.small},
                  {"64 KiB", 64L * 1024, options.n64k},
                  {"1 MiB", 1024L * 1024, options.n1m},
                  {"8 MiB", 8L * 1024 * 1024, options.n8m},
                  {"rgba 64 KiB", 64L * 1024, options.n64k, "rgba", false},
                  {"rgba 1 MiB", 1024L * 1024, options.n1m, "rgba", false},
                  {"rgba 8 MiB", 8L * 1024 * 1024, options.n8m, "rgba", false},
                  {"burst of " + std::to_string(options.burstSize), options.burstSize, options.bursts, "burst", false}};
        for (int t = 0; t < kTargets; ++t) {
            batches_.push_back({static_cast<Target>(t), 0, options.warmup, -1});
            for (std::size_t s = 1; s < sizes_.size(); ++s)
                if (sizes_[s].runs(static_cast<Target>(t))) batches_.push_back({static_cast<Target>(t), s, 1, -1});
        }
        // Each round and size starts with another target, so that none is
        // always the first after a switch.
        for (int r = 0; r < options.rounds; ++r)
            for (std::size_t s = 0; s < sizes_.size(); ++s) {
                if (sizes_[s].perRound <= 0) continue;
                for (int k = 0; k < kTargets; ++k) {
                    const auto t = static_cast<Target>((r + static_cast<int>(s) + k) % kTargets);
                    if (sizes_[s].runs(t)) batches_.push_back({t, s, sizes_[s].perRound, r});
                }
            }
    }

    ~Driver() {
        if (watchdog_) g_source_remove(watchdog_);
        if (idle_) g_source_remove(idle_);
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    void setBare(BareWebView* bare) { bare_ = bare; }
    void setPool(std::shared_ptr<bridge::WorkerPool> pool) { pool_ = std::move(pool); }

    // Both pages have that long to load and report that they are ready.
    void watchReadiness() {
        watchdog_ = g_timeout_add_seconds(
            static_cast<guint>(options_.batchTimeoutS),
            [](gpointer self) -> gboolean {
                auto& driver = *static_cast<Driver*>(self);
                driver.watchdog_ = 0;
                driver.fail(std::to_string(2 - driver.ready_) + " of the two pages did not report ready within " +
                            std::to_string(driver.options_.batchTimeoutS) + " s");
                return G_SOURCE_REMOVE;
            },
            this);
    }
    int status() const { return status_; }

    // A report from either page, on the UI thread. Id 0: the page is ready.
    void onReport(const Json& report) {
        const int id = report.value("id", -1);
        if (id == 0) {
            std::printf("%s page ready; its clock's step: %.3f ms\n", ready_ ? "second" : "first",
                        report.value("clockStep", -1.0));
            std::fflush(stdout);
            if (++ready_ == 2) {
                if (!addFloorToShell()) return fail("the shell's web view is not found");
                schedule();
            }
            return;
        }
        if (id != current_ + 1) return fail("a report for batch " + std::to_string(id) + " came unasked");
        const Batch& batch = batches_[static_cast<std::size_t>(current_)];
        if (batch.round >= 0 && isBurst(batch.size)) {
            const CpuTimes now = cpuTimes();
            BurstCpu& used = burstCpu_[batch.target];
            used.selfMs += now.selfMs - cpuAtStart_.selfMs;
            used.childrenMs += now.childrenMs - cpuAtStart_.childrenMs;
            used.calls += static_cast<double>(batch.count) * static_cast<double>(sizes_[batch.size].bytes);
        }
        if (report.contains("error"))
            return fail(std::string(kTargetKinds[batch.target]) + " " + sizes_[batch.size].label + ": " +
                        report["error"].get<std::string>());
        const auto& samples = report.value("samples", Json::array());
        if (!samples.is_array() || static_cast<int>(samples.size()) != batch.count)
            return fail("batch " + std::to_string(id) + " reported the wrong number of samples");
        if (batch.round >= 0)
            for (const auto& s : samples) samples_[{batch.target, batch.size, batch.round}].push_back(s.get<double>());
        ++current_;
        schedule();
    }

    void fail(const std::string& why) {
        std::printf("FAIL: %s\n", why.c_str());
        std::fflush(stdout);
        status_ = 1;
        runtime_.exit(1);
    }

    void print() const {
        std::printf("\nRound trips timed in the page: median / p99 in ms; ratios of the medians, and the range of\n"
                    "shell/JSON over the rounds' own medians. Rows:\n"
                    "  small call, 64 KiB .. 8 MiB   the argument through %s and back; the floors echo it\n"
                    "  rgba 64 KiB .. 8 MiB          the shell answers plugin:image|rgba of an image of that many\n"
                    "                                bytes (a JSON array); the floors answer a GET with the same\n"
                    "                                array text (JSON) or the bytes themselves (bytes)\n"
                    "  burst of N                    N small calls at once, one sample for all of them\n",
                    options_.command.c_str());
        std::printf("%-13s %6s  %-19s %-19s %-19s %-19s %10s %11s %13s  %s\n", "round trip", "calls", "shell",
                    "floor: bytes", "floor: JSON", "floor: message", "shell/JSON", "shell/bytes", "shell/message",
                    "shell/JSON by round");
        for (std::size_t s = 0; s < sizes_.size(); ++s) {
            if (sizes_[s].perRound <= 0) continue;
            std::array<Figures, kTargets> f;
            double lowest = INFINITY, highest = -INFINITY;
            for (int r = 0; r < options_.rounds; ++r) {
                const double ratio = figuresOf(samplesOf(kShell, s, r)).median / figuresOf(samplesOf(kJson, s, r)).median;
                lowest = std::min(lowest, ratio), highest = std::max(highest, ratio);
            }
            for (int t = 0; t < kTargets; ++t) f[t] = figuresOf(samplesOf(static_cast<Target>(t), s, -1));
            auto cell = [](const Figures& x) {
                if (x.count == 0) return std::string("-");
                char text[40];
                std::snprintf(text, sizeof text, "%.3f / %.3f", x.median, x.p99);
                return std::string(text);
            };
            char toMessage[24] = "-";
            if (f[kMessage].count) std::snprintf(toMessage, sizeof toMessage, "%.2fx", f[kShell].median / f[kMessage].median);
            std::printf("%-13s %6zu  %-19s %-19s %-19s %-19s %9.2fx %10.2fx %13s  %.2f-%.2fx\n", sizes_[s].label.c_str(),
                        f[kShell].count, cell(f[kShell]).c_str(), cell(f[kBytes]).c_str(), cell(f[kJson]).c_str(),
                        cell(f[kMessage]).c_str(), f[kShell].median / f[kJson].median,
                        f[kShell].median / f[kBytes].median, toMessage, lowest, highest);
        }
        std::printf("\nThe JSON floor again, from the shell's page in its own web view (its web process and settings,\n"
                    "a request to another origin answered with CORS headers):\n");
        for (std::size_t s = 0; s < sizes_.size(); ++s) {
            if (sizes_[s].perRound <= 0) continue;
            const Figures f = figuresOf(samplesOf(kShellFloor, s, -1));
            char cell[40];
            std::snprintf(cell, sizeof cell, "%.3f / %.3f", f.median, f.p99);
            std::printf("%-13s %6zu  %-19s shell / it %.2fx\n", sizes_[s].label.c_str(), f.count, cell,
                        figuresOf(samplesOf(kShell, s, -1)).median / f.median);
        }
        if (!handOvers_.empty()) printHandOvers();
        printBurstCpu();
        std::fflush(stdout);
    }

private:
    // The next batch runs from an idle callback, outside the handler that
    // delivered the last report.
    void schedule() {
        if (idle_) return;
        idle_ = g_idle_add(
            [](gpointer self) -> gboolean {
                auto& driver = *static_cast<Driver*>(self);
                driver.idle_ = 0;
                driver.startNext();
                return G_SOURCE_REMOVE;
            },
            this);
    }

    // The bare view's echo, served once more from the shell's own web
    // context: the JSON floor as the shell's page meets it (its web
    // process, its settings, a request to another origin with CORS answers).
    bool addFloorToShell() {
        GList* windows = gtk_window_list_toplevels();
        WebKitWebView* view = nullptr;
        for (GList* w = windows; w && !view; w = w->next) view = findWebView(GTK_WIDGET(w->data), bare_->view());
        g_list_free(windows);
        if (view) registerEchoScheme(webkit_web_view_get_context(view), kFloorScheme);
        return view != nullptr;
    }

    // The samples of one target and size, of one round or (-1) of all.
    std::vector<double> samplesOf(Target target, std::size_t size, int round) const {
        std::vector<double> out;
        for (const auto& [key, values] : samples_)
            if (std::get<0>(key) == target && std::get<1>(key) == size && (round < 0 || std::get<2>(key) == round))
                out.insert(out.end(), values.begin(), values.end());
        return out;
    }

    void startNext() {
        if (watchdog_) g_source_remove(watchdog_);
        watchdog_ = 0;
        if (status_) return;
        if (static_cast<std::size_t>(current_) == batches_.size()) {
            if (handOvers_.size() < handOverCount()) return timeNextHandOver();
            print();
            runtime_.exit(0);
            return;
        }
        const Batch& batch = batches_[static_cast<std::size_t>(current_)];
        const Json extra = {
            {"command", options_.command}, {"argument", options_.argument}, {"workload", sizes_[batch.size].workload}};
        const std::string script = "benchRun(" + std::to_string(current_ + 1) + ", '" + kTargetKinds[batch.target] +
                                   "', " + std::to_string(sizes_[batch.size].bytes) + ", " +
                                   std::to_string(batch.count) + ", " + extra.dump() + ")";
        if (isBurst(batch.size)) cpuAtStart_ = cpuTimes();
        if (batch.target == kShell || batch.target == kShellFloor) {
            host::Window* window = runtime_.findWindow("main");
            if (!window || !window->webview()) return fail("the shell's main window is gone");
            window->webview()->evaluateScript(script);
        } else {
            bare_->evaluate(script);
        }
        watchdog_ = g_timeout_add_seconds(
            static_cast<guint>(options_.batchTimeoutS),
            [](gpointer self) -> gboolean {
                auto& driver = *static_cast<Driver*>(self);
                driver.watchdog_ = 0;
                driver.fail("batch " + std::to_string(driver.current_ + 1) + " did not report within " +
                            std::to_string(driver.options_.batchTimeoutS) + " s");
                return G_SOURCE_REMOVE;
            },
            this);
    }

    // As many as the small calls through the shell, at least one.
    std::size_t handOverCount() const {
        return static_cast<std::size_t>(std::max(1, options_.rounds * options_.small));
    }

    // The two thread hand-overs every command's call takes, alone: from the
    // UI thread to a thread of the shell's worker pool and back through the
    // runtime's queue, with the loop asleep for a millisecond before each,
    // as it is between a page's calls.
    void timeNextHandOver() {
        idle_ = g_timeout_add(
            1,
            [](gpointer self) -> gboolean {
                auto& driver = *static_cast<Driver*>(self);
                driver.idle_ = 0;
                const auto start = std::chrono::steady_clock::now();
                const bool queued = driver.pool_ && driver.pool_->submit([&driver, start] {
                    (void)driver.runtime_.post([&driver, start] {
                        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
                        driver.handOvers_.push_back(took.count());
                        driver.schedule();
                    });
                });
                if (!queued) driver.fail("the worker pool took no job");
                return G_SOURCE_REMOVE;
            },
            this);
    }

    bool isBurst(std::size_t size) const { return sizes_[size].workload == std::string_view("burst"); }

    // Where a burst's time goes: CPU per call in this process and in the
    // web processes. (Only for bursts: the other rows' pages spin on the
    // clock between calls, which the web process's figure would count.)
    void printBurstCpu() const {
        if (burstCpu_.empty()) return;
        std::printf("\nBursts, CPU per call in us, this process (UI thread, worker pool, the engine's threads) /\n"
                    "the web processes:\n ");
        const std::array<const char*, kTargets> names = {"shell", "floor: bytes", "floor: JSON", "floor: message",
                                                         "own-view JSON floor"};
        for (const auto& [target, used] : burstCpu_) {
            if (used.calls <= 0) continue;
            std::printf("  %s %.0f / %.0f", names[static_cast<std::size_t>(target)], used.selfMs * 1000 / used.calls,
                        used.childrenMs * 1000 / used.calls);
        }
        std::printf("\n");
    }

    void printHandOvers() const {
        const Figures h = figuresOf(handOvers_);
        std::printf("\nThread hand-overs alone (UI thread -> worker pool -> UI thread, the loop asleep before each,\n"
                    "as every command's call takes them): %zu, median / p99 %.3f / %.3f ms\n",
                    h.count, h.median, h.p99);
        if (options_.small > 0)
            std::printf("small call: shell minus floor: JSON %.3f ms\n",
                        figuresOf(samplesOf(kShell, 0, -1)).median - figuresOf(samplesOf(kJson, 0, -1)).median);
    }

    const Options& options_;
    host::Runtime& runtime_;
    BareWebView* bare_ = nullptr;
    std::shared_ptr<bridge::WorkerPool> pool_;
    std::vector<double> handOvers_;
    struct BurstCpu {
        double selfMs = 0;
        double childrenMs = 0;
        double calls = 0;
    };
    CpuTimes cpuAtStart_;
    std::map<Target, BurstCpu> burstCpu_;
    std::vector<Size> sizes_;
    std::vector<Batch> batches_;
    std::map<std::tuple<Target, std::size_t, int>, std::vector<double>> samples_;
    int ready_ = 0;
    int current_ = 0;
    int status_ = 0;
    guint watchdog_ = 0;
    guint idle_ = 0;
};

context::AppContext benchContext(const char* page) {
    return app::buildContext([page]() -> Result<context::AppContext> {
        auto ctx = context::createContext(generated::kErpUrl);
        if (!ctx) return ctx;
        ctx->settings.windows.front().url = {context::WebviewUrl::Kind::App, page};
        return ctx;
    });
}

app::HostEntry gtkHost() {
    return {host::gtk::platformForms(),
            [](const context::AppContext& c) { return host::gtk::createRuntime({c.settings.identifier}); }};
}

int runCalls(const Options& options) {
    std::printf("End-to-end round trips: %d rounds; per target and round %d small calls, %d x 64 KiB, %d x 1 MiB, "
                "%d x 8 MiB (each size also as rgba), %d bursts of %d; shell command %s\n",
                options.rounds, options.small, options.n64k, options.n1m, options.n8m, options.bursts,
                options.burstSize, options.command.c_str());
    std::printf("load average at the start: %s\n", loadAverage().c_str());
    std::fflush(stdout);

    const app::HostEntry host = gtkHost();
    auto builder = app::createBuilder(host.forms);
    if (!builder) return std::printf("FAIL: no builder: %s\n", builder.error().message.c_str()), 1;
    context::AppContext ctx = benchContext("bench.html");
    grantBenchCommands(ctx);
    auto built = app::buildApplication(std::move(*builder), std::move(ctx), host);
    if (!built) return std::printf("FAIL: no application: %s\n", built.error().message.c_str()), 1;
    std::unique_ptr<app::Application> application = std::move(*built);
    host::Runtime& runtime = *application->runtime;

    Driver driver(options, runtime);
    auto added = application->groups->add(std::make_shared<BenchGroup>(application->pool, [&runtime, &driver](Json r) {
        (void)runtime.post([&driver, r = std::move(r)] { driver.onReport(r); });
    }));
    if (!added) return std::printf("FAIL: %s\n", added.error().message.c_str()), 1;

    // GTK is up once the runtime exists; the bare view is ready before the
    // loop runs, beside the shell's window.
    const context::AssetStore& assets = application->context->assets;
    BareWebViewOptions bareOptions;
    bareOptions.title = "bare web view";
    bareOptions.width = static_cast<int>(application->context->settings.windows.front().width);
    bareOptions.height = static_cast<int>(application->context->settings.windows.front().height);
    bareOptions.page = [&assets](const std::string& path) { return assets.get(path); };
    bareOptions.report = [&driver](std::string text) {
        auto report = Json::parse(text, nullptr, false);
        if (report.is_discarded()) return driver.fail("the bare page reported something unreadable");
        driver.onReport(report);
    };
    auto bare = std::make_unique<BareWebView>(std::move(bareOptions));
    driver.setBare(bare.get());
    driver.setPool(application->pool);
    bare->load("floor.html");
    driver.watchReadiness();

    auto status = app::runApplication(*application);
    bare.reset();
    application.reset();
    std::printf("load average at the end: %s\n", loadAverage().c_str());
    if (!status) return std::printf("FAIL: the loop failed: %s\n", status.error().message.c_str()), 1;
    return driver.status() ? driver.status() : *status;
}

// ---- start-up ---------------------------------------------------------------------------

// The shell as the program starts it, its window on the start-up page.
int shellStartupChild(int settleMs) {
    const app::HostEntry host = gtkHost();
    auto builder = app::createBuilder(host.forms);
    if (!builder) return 1;
    auto built = app::buildApplication(std::move(*builder), benchContext("startup.html"), host);
    if (!built) {
        std::fprintf(stderr, "no application: %s\n", built.error().message.c_str());
        return 1;
    }
    std::unique_ptr<app::Application> application = std::move(*built);
    host::Runtime& runtime = *application->runtime;
    watchStartup(settleMs, [&runtime] { runtime.exit(0); });
    auto status = app::runApplication(*application);
    application.reset();
    return status ? *status : 1;
}

struct StartupSample {
    double mappedMs = NAN;
    double loadedMs = NAN;
    double selfMiB = NAN;
    double childrenMiB = NAN;
};

// Starts `argv`, reads what watchStartup prints, and waits for its end;
// nullopt (with the reason on standard output) if it fails or hangs.
std::optional<StartupSample> startOnce(const std::vector<std::string>& argv, int timeoutS) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const gint64 start = g_get_monotonic_time();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return std::nullopt;
    }
    std::string text;
    const gint64 deadline = start + static_cast<gint64>(timeoutS) * 1000000;
    bool hung = false;
    for (;;) {
        const gint64 left = (deadline - g_get_monotonic_time()) / 1000;
        if (left <= 0) {
            hung = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(std::min<gint64>(left, 1000))) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    if (hung) kill(pid, SIGKILL);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    const std::string who = argv[0] + (argv.size() > 1 ? " " + argv[1] : "");
    if (hung) return std::printf("FAIL: %s did not end within %d s\n", who.c_str(), timeoutS), std::nullopt;
    if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0)
        return std::printf("FAIL: %s ended with status %d\n", who.c_str(), wstatus), std::nullopt;

    StartupSample sample;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        long long stamp = 0;
        long self = 0, children = 0;
        if (std::sscanf(line.c_str(), "mapped %lld", &stamp) == 1)
            sample.mappedMs = static_cast<double>(stamp - start) / 1000.0;
        else if (std::sscanf(line.c_str(), "loaded %lld", &stamp) == 1)
            sample.loadedMs = static_cast<double>(stamp - start) / 1000.0;
        else if (std::sscanf(line.c_str(), "rss %ld %ld", &self, &children) == 2)
            sample.selfMiB = static_cast<double>(self) / 1024.0, sample.childrenMiB = static_cast<double>(children) / 1024.0;
    }
    if (std::isnan(sample.mappedMs) || std::isnan(sample.loadedMs) || std::isnan(sample.selfMiB))
        return std::printf("FAIL: %s did not report its start-up; it printed:\n%s\n", who.c_str(), text.c_str()),
               std::nullopt;
    return sample;
}

int runStartup(const Options& options, const std::string& self) {
    std::string bare = options.bare;
    if (bare.empty()) bare = self.substr(0, self.rfind('/') + 1) + "pelo_bench_bare";
    const std::string settle = std::to_string(options.settleMs);
    // The bare window takes the size of the shell's main window.
    const context::AppContext shellContext = benchContext("startup.html");
    const auto& shellWindow = shellContext.settings.windows.front();
    const std::array<std::vector<std::string>, 2> commands = {
        std::vector<std::string>{self, "--startup-child", settle},
        std::vector<std::string>{bare, settle, std::to_string(static_cast<int>(shellWindow.width)),
                                 std::to_string(static_cast<int>(shellWindow.height))}};
    std::printf("\nStart-up: %d runs of each, alternating; memory read %d ms after the page has loaded\n",
                options.startupRuns, options.settleMs);
    std::printf("load average at the start: %s\n", loadAverage().c_str());
    std::fflush(stdout);
    std::array<std::vector<StartupSample>, 2> samples;
    for (int run = 0; run < options.startupRuns; ++run)
        for (int k = 0; k < 2; ++k) {
            const int which = (run + k) % 2;
            auto sample = startOnce(commands[which], 60);
            if (!sample) return 1;
            samples[which].push_back(*sample);
        }
    auto median = [](const std::vector<StartupSample>& all, double StartupSample::*field) {
        std::vector<double> values;
        for (const auto& s : all) values.push_back(s.*field);
        return figuresOf(values).median;
    };
    struct Row {
        const char* what;
        double StartupSample::*field;
        const char* unit;
    };
    const Row rows[] = {{"exec to window mapped", &StartupSample::mappedMs, "ms"},
                        {"exec to first page loaded", &StartupSample::loadedMs, "ms"},
                        {"resident memory, own process", &StartupSample::selfMiB, "MiB"},
                        {"resident memory, web processes", &StartupSample::childrenMiB, "MiB"}};
    std::printf("%-32s %12s %12s %12s\n", "median of the runs", "shell", "bare WebKit", "shell/bare");
    for (const Row& row : rows) {
        const double shell = median(samples[0], row.field), plain = median(samples[1], row.field);
        std::printf("%-32s %8.1f %-3s %8.1f %-3s %11.2fx\n", row.what, shell, row.unit, plain, row.unit,
                    shell / plain);
    }
    std::printf("load average at the end: %s\n", loadAverage().c_str());
    std::fflush(stdout);
    return 0;
}

std::string selfPath() {
    std::array<char, 4096> path{};
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return n > 0 ? std::string(path.data(), static_cast<std::size_t>(n)) : std::string();
}

}  // namespace
}  // namespace pelo::bench

int main(int argc, char** argv) {
    using namespace pelo::bench;
    if (argc > 1 && std::string(argv[1]) == "--startup-child")
        return shellStartupChild(argc > 2 ? std::atoi(argv[2]) : 500);
    auto options = parseOptions(argc, argv);
    if (!options) {
        usage(argv[0]);
        return 2;
    }
    // A child that ends early must not end this program with it.
    signal(SIGPIPE, SIG_IGN);
    int status = 0;
    if (options->calls) status = runCalls(*options);
    if (status == 0 && options->startup) status = runStartup(*options, selfPath());
    return status;
}
