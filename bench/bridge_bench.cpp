// In-process benchmarks of the bridge: a call through each transport end to
// end on one core (request or message in, judgement, a trivial command, the
// response or result script out), large payloads through the same path,
// event delivery, channel sends around their thresholds, and app-origin
// serving. They print figures; nothing here fails on a time.
//
// "allocs" and "alloc_bytes" are the allocations per iteration (counted by
// the program's own operator new): they say where a figure goes on copies.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "bridge/app_origin.hpp"
#include "bridge/authority.hpp"
#include "bridge/call_protocol.hpp"
#include "bridge/channel_group.hpp"
#include "bridge/channels.hpp"
#include "bridge/event_bus.hpp"
#include "context/app_context.hpp"
#include "support/call_requests.hpp"
#include "support/fake_host.hpp"

namespace pelo::bench {
namespace {

// Counts what the timed part of a benchmark allocates, per iteration.
class AllocationScope {
public:
    AllocationScope() : start_(allocationsSoFar()) {}
    void report(benchmark::State& state) const {
        const double n = static_cast<double>(state.iterations());
        if (n == 0) return;
        const AllocationCount now = allocationsSoFar();
        state.counters["allocs"] = static_cast<double>(now.allocations - start_.allocations) / n;
        state.counters["alloc_bytes"] = static_cast<double>(now.bytes - start_.bytes) / n;
    }

private:
    AllocationCount start_;
};

// The command under the calls: "normalize" echoes its "path" argument back
// as a JSON string, "basename" echoes a raw body as raw bytes. Registered as
// the group "path", which the access table grants to the app origin.
class EchoGroup final : public bridge::CommandGroup {
public:
    std::string_view name() const override { return "path"; }
    bool handle(bridge::Invocation& call) override {
        bridge::CallBody& body = call.request.body;
        if (call.command == "basename" && body.raw) {
            call.sink.answer(bridge::Answer::raw(std::move(body.bytes)));
            return true;
        }
        if (call.command != "normalize") return false;
        auto it = body.json.find("path");
        call.sink.answer(it == body.json.end() ? bridge::Answer::error("missing path") : bridge::Answer::value(*it));
        return true;
    }
};

const std::string kKey = "0123456789abcdefghij";
// The id of the page's document, as its bridge sends it.
const std::string kDocumentId = "0123456789abcdef0123456789abcdef";

// The core of an application over the fake host: access data, authority,
// call protocol, event bus and one web view "main" on the app origin.
struct Core {
    Core() {
        ctx = std::make_shared<context::AppContext>(context::createContext("https://erp.example.com/pelo").value());
        groups = std::make_shared<bridge::CommandRegistry>();
        (void)groups->add(std::make_shared<EchoGroup>());
        queue = std::make_shared<bridge::ChannelDataQueue>();
        (void)groups->add(std::make_shared<bridge::ChannelGroup>(queue));
        authority = std::make_shared<bridge::Authority>(
            std::shared_ptr<const context::AccessData>(ctx, &ctx->access), groups,
            bridge::Authority::Options{kKey, "mirel://localhost", std::nullopt});
        pages = std::make_shared<bridge::Pages>(runtime);
        protocol = std::make_shared<bridge::CallProtocol>(authority, pages, queue);
        events = std::make_shared<bridge::EventBus>(pages);

        context::WindowSettings settings;
        settings.label = "main";
        host::WebViewSetup setup;
        setup.url = "mirel://localhost/index.html";
        setup.schemes.emplace_back("ipc", protocol->schemeHandler());
        setup.onMessage = protocol->messageHandler();
        auto* window = runtime.createWindow(settings, ctx->defaultWindowIcon, std::move(setup)).value();
        webview = static_cast<testing::FakeWindow*>(window)->fakeWebview();
        ipc = protocol->schemeHandler();
        message = protocol->messageHandler();
    }

    bridge::PageDocument document() const { return pages->document("main", kDocumentId); }

    // Runs what the core posted to the UI thread and forgets the scripts
    // the web view got; returns their total size.
    std::size_t drain() {
        runtime.pump();
        std::size_t bytes = 0;
        for (const auto& s : webview->evaluated()) bytes += s.size();
        webview->clearEvaluated();
        return bytes;
    }

    testing::FakeRuntime runtime;
    std::shared_ptr<context::AppContext> ctx;
    std::shared_ptr<bridge::CommandRegistry> groups;
    std::shared_ptr<bridge::ChannelDataQueue> queue;
    std::shared_ptr<bridge::Authority> authority;
    std::shared_ptr<bridge::Pages> pages;
    std::shared_ptr<bridge::CallProtocol> protocol;
    std::shared_ptr<bridge::EventBus> events;
    testing::FakeWebView* webview = nullptr;
    host::SchemeHandler ipc;
    host::MessageHandler message;
};

host::HttpRequest ipcRequest(const std::string& command, std::string body, const char* contentType) {
    return testing::ipcRequest(command, kKey, std::move(body), contentType);
}

std::string jsonPathBody(std::size_t payload) {
    return std::string(R"({"path":")") + std::string(payload, 'a') + "\"}";
}

// ---- custom protocol ------------------------------------------------------------------

// One call: everything from the scheme handler to the response is timed.
// A large request is built outside the timed part (the engine hands it
// over); a small one inside it, as stopping the clock costs more than
// building it. The allocation counters include that request (one copy of
// the body).
void customProtocol(benchmark::State& state, const std::string& command, std::string body, const char* type) {
    Core core;
    std::size_t answered = 0, bytes = 0;
    const bool pause = body.size() > 4096;
    AllocationScope allocations;
    for (auto _ : state) {
        if (pause) state.PauseTiming();
        host::HttpRequest request = ipcRequest(command, body, type);
        if (pause) state.ResumeTiming();
        core.ipc("main", std::move(request), [&](host::HttpResponse response) {
            ++answered;
            bytes += response.body.size();
            benchmark::DoNotOptimize(response);
        });
    }
    allocations.report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    if (answered != static_cast<std::size_t>(state.iterations())) state.SkipWithError("a call went unanswered");
}

void BM_CustomProtocol_SmallCall(benchmark::State& state) {
    customProtocol(state, "plugin%3Apath%7Cnormalize", R"({"path":"a/b"})", "application/json");
}
void BM_CustomProtocol_Json(benchmark::State& state) {
    customProtocol(state, "plugin%3Apath%7Cnormalize", jsonPathBody(static_cast<std::size_t>(state.range(0))),
                   "application/json");
}
void BM_CustomProtocol_Raw(benchmark::State& state) {
    customProtocol(state, "plugin%3Apath%7Cbasename", std::string(static_cast<std::size_t>(state.range(0)), 'r'),
                   "application/octet-stream");
}

// ---- message transport ----------------------------------------------------------------

std::string postedCall(const std::string& command, std::string payload) {
    return R"({"cmd":")" + command + R"(","callback":11,"error":12,"options":null,"payload":)" + payload +
           R"(,"__MIREL_DOCUMENT_ID__":")" + kDocumentId + R"(","__MIREL_INVOKE_KEY__":")" + kKey + "\"}";
}

// One call: the posted text in, the result script (or channel fetch
// script) out of the UI-thread queue. As above, a small message is built
// inside the timed part.
void messageTransport(benchmark::State& state, std::string payload) {
    Core core;
    const std::string text = postedCall("plugin:path|normalize", std::move(payload));
    std::size_t scriptBytes = 0;
    AllocationScope allocations;
    const bool pause = text.size() > 4096;
    for (auto _ : state) {
        if (pause) state.PauseTiming();
        host::PageMessage posted{text, "mirel://localhost/index.html"};
        if (pause) state.ResumeTiming();
        core.message("main", std::move(posted));
        scriptBytes += core.drain();
        core.queue->dropWebview("main");  // a payload parked for fetching
    }
    allocations.report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(scriptBytes));
}

void BM_Message_SmallCall(benchmark::State& state) { messageTransport(state, R"({"path":"a/b"})"); }
void BM_Message_Json(benchmark::State& state) {
    messageTransport(state, jsonPathBody(static_cast<std::size_t>(state.range(0))));
}

// ---- events ---------------------------------------------------------------------------

void BM_EventEmit(benchmark::State& state) {
    Core core;
    const auto listeners = static_cast<std::uint32_t>(state.range(0));
    for (std::uint32_t i = 0; i < listeners; ++i)
        (void)core.events->listenPage(core.document(), "bench", bridge::EventTarget::any(), i + 1);
    core.drain();
    const Json payload = Json{{"n", 1}, {"text", "hello"}};
    AllocationScope allocations;
    for (auto _ : state) {
        (void)core.events->emit("bench", payload);
        benchmark::DoNotOptimize(core.drain());
    }
    allocations.report(state);
    state.SetItemsProcessed(state.iterations() * listeners);
}

// ---- channels -------------------------------------------------------------------------

void channelSend(benchmark::State& state, bool raw) {
    Core core;
    bridge::Channel channel(7, core.document(), core.pages, core.queue);
    const std::string data = raw ? std::string(static_cast<std::size_t>(state.range(0)), 'r')
                                 : "\"" + std::string(static_cast<std::size_t>(state.range(0)) - 2, 'j') + "\"";
    AllocationScope allocations;
    for (auto _ : state) {
        state.PauseTiming();
        bridge::ChannelPayload payload{raw, data};
        state.ResumeTiming();
        (void)channel.send(std::move(payload));
        benchmark::DoNotOptimize(core.drain());
        core.queue->dropWebview("main");
    }
    allocations.report(state);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_ChannelJson(benchmark::State& state) { channelSend(state, false); }
void BM_ChannelRaw(benchmark::State& state) { channelSend(state, true); }

// ---- app origin -----------------------------------------------------------------------

void BM_AppOrigin(benchmark::State& state, const char* path) {
    auto ctx = std::make_shared<context::AppContext>(context::createContext("https://erp.example.com/pelo").value());
    bridge::AppOriginHandler origin("mirel://localhost", ctx);
    host::HttpRequest request;
    request.method = "GET";
    request.url = std::string("mirel://localhost") + path;
    std::size_t bytes = 0;
    AllocationScope allocations;
    for (auto _ : state) {
        host::HttpResponse response = origin.serve(request);
        if (response.status != 200) {
            state.SkipWithError(("status " + std::to_string(response.status) + " for " + path).c_str());
            break;
        }
        bytes += response.body.size();
        benchmark::DoNotOptimize(response);
    }
    allocations.report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

constexpr std::int64_t kKiB = 1024, kMiB = 1024 * 1024;

BENCHMARK(BM_CustomProtocol_SmallCall);
BENCHMARK(BM_CustomProtocol_Json)->Arg(64 * kKiB)->Arg(kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CustomProtocol_Raw)->Arg(64 * kKiB)->Arg(kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Message_SmallCall);
BENCHMARK(BM_Message_Json)->Arg(64 * kKiB)->Arg(kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EventEmit)->Arg(1)->Arg(10)->Arg(100);
// Around the thresholds: JSON inline up to 8191 bytes, raw below 1024.
BENCHMARK(BM_ChannelJson)->Arg(8191)->Arg(8192);
BENCHMARK(BM_ChannelRaw)->Arg(1023)->Arg(1024);
BENCHMARK_CAPTURE(BM_AppOrigin, loading_page, "/");

}  // namespace
}  // namespace pelo::bench

BENCHMARK_MAIN();
