#include "support/fake_host.hpp"

namespace pelo::testing {

// ---- web view ----------------------------------------------------------------

bool FakeWebView::waitForScripts(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return scripts_.size() >= count; });
}

std::future<host::HttpResponse> FakeWebView::request(const std::string& scheme, host::HttpRequest request) {
    auto promise = std::make_shared<std::promise<host::HttpResponse>>();
    auto future = promise->get_future();
    for (const auto& [name, handler] : setup_.schemes) {
        if (name != scheme) continue;
        auto answered = std::make_shared<std::atomic<bool>>(false);
        handler(label_, std::move(request), [promise, answered](host::HttpResponse response) {
            if (!answered->exchange(true)) promise->set_value(std::move(response));
        });
        return future;
    }
    promise->set_exception(std::make_exception_ptr(std::runtime_error("no handler for scheme " + scheme)));
    return future;
}

void FakeWebView::postMessage(const std::string& text) {
    if (setup_.onMessage) setup_.onMessage(label_, host::PageMessage{text, url()});
}

// ---- window --------------------------------------------------------------------

FakeWindow::FakeWindow(FakeRuntime& runtime, const context::WindowSettings& settings, host::WebViewSetup setup)
    : runtime_(runtime), label_(settings.label), settings_(settings), title_(settings.title) {
    innerSize_ = {static_cast<std::uint32_t>(settings.width), static_cast<std::uint32_t>(settings.height)};
    std::string url = settings.url.text;
    if (settings.url.kind == context::WebviewUrl::Kind::App)
        url = runtime.platform().appOriginBase + (url.starts_with("/") ? "" : "/") + url;
    webview_ = std::make_unique<FakeWebView>(settings.label, std::move(setup), url);
}

std::uint64_t FakeWindow::addListener(host::WindowEventListener listener) {
    std::uint64_t id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void FakeWindow::emit(const host::WindowEvent& event) {
    auto listeners = listeners_;
    for (auto& [_, l] : listeners) l(event);
}

void FakeWindow::resize(host::PhysicalSize size) {
    innerSize_ = size;
    host::WindowEvent e{host::WindowEvent::Kind::Resized};
    e.size = size;
    emit(e);
}

void FakeWindow::close() {
    if (destroyed_) return;
    host::CloseSignal signal;
    host::WindowEvent e{host::WindowEvent::Kind::CloseRequested};
    e.closeSignal = &signal;
    emit(e);
    if (!signal.prevented()) destroy();
}

void FakeWindow::destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    emit(host::WindowEvent{host::WindowEvent::Kind::Destroyed});
    runtime_.windowDestroyed(this);
}

// ---- runtime -------------------------------------------------------------------

FakeRuntime::FakeRuntime(host::PlatformForms forms) : forms_(std::move(forms)), uiThread_(std::this_thread::get_id()) {}

FakeRuntime::~FakeRuntime() { stop(); }

host::PlatformForms FakeRuntime::linuxForms() {
    host::PlatformForms f;
    f.osName = "linux";
    f.ipcBase = "ipc://localhost";
    f.appOriginBase = "mirel://localhost";
    f.hostChannelBootstrap = "/* host channel */";
    f.pathSeparator = '/';
    f.pathDelimiter = ':';
    return f;
}

Result<void> FakeRuntime::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (closed_) return fail("the event loop has been closed");
    queue_.push_back(std::move(work));
    wake_.notify_all();
    return {};
}

bool FakeRuntime::onUiThread() const {
    std::lock_guard lock(mutex_);
    return std::this_thread::get_id() == uiThread_;
}

Result<host::Window*> FakeRuntime::createWindow(const context::WindowSettings& settings, const context::Icon&,
                                                host::WebViewSetup webview) {
    if (failNextWindow) {
        std::string text = *failNextWindow;
        failNextWindow.reset();
        return fail(text);
    }
    for (auto& w : windows_)
        if (w->label() == settings.label) return fail("a window with label `" + settings.label + "` already exists");
    windows_.push_back(std::make_unique<FakeWindow>(*this, settings, std::move(webview)));
    createdLabels.push_back(settings.label);
    return windows_.back().get();
}

host::Window* FakeRuntime::findWindow(const std::string& label) { return fakeWindow(label); }

FakeWindow* FakeRuntime::fakeWindow(const std::string& label) {
    for (auto& w : windows_)
        if (w->label() == label) return w.get();
    return nullptr;
}

std::vector<host::Window*> FakeRuntime::windows() {
    std::vector<host::Window*> out;
    for (auto& w : windows_) out.push_back(w.get());
    return out;
}

void FakeRuntime::windowDestroyed(FakeWindow* window) {
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
        if (it->get() == window) {
            graveyard_.push_back(std::move(*it));
            windows_.erase(it);
            break;
        }
    }
    if (windows_.empty()) exit(0);
}

Result<int> FakeRuntime::run(std::function<Result<void>()> onReady) {
    {
        std::lock_guard lock(mutex_);
        uiThread_ = std::this_thread::get_id();
    }
    if (onReady) {
        auto ready = onReady();
        if (!ready) {
            std::lock_guard lock(mutex_);
            closed_ = true;
            return std::unexpected(ready.error());
        }
    }
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return exitRequested_ || !queue_.empty(); });
            if (queue_.empty() && exitRequested_) {
                closed_ = true;
                return exitCode_;
            }
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
    }
}

void FakeRuntime::exit(int code) {
    std::lock_guard lock(mutex_);
    exitCode_ = code;
    exitRequested_ = true;
    wake_.notify_all();
}

void FakeRuntime::startLoop() {
    std::promise<void> started;
    auto ready = started.get_future();
    loop_ = std::thread([this, &started] {
        (void)run([&started]() -> Result<void> {
            started.set_value();
            return {};
        });
    });
    ready.wait();
}

void FakeRuntime::stop() {
    if (!loop_.joinable()) return;
    exit(0);
    loop_.join();
}

void FakeRuntime::pump() {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
    }
}

}  // namespace pelo::testing
