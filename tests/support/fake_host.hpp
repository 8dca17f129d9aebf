#pragma once
// A host without a display for unit tests: windows and web views are plain
// records, evaluated scripts are kept for inspection, and a test can make a
// web view send a scheme request or post a message as a page would.
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "context/icon.hpp"
#include "context/window_settings.hpp"
#include "host/host.hpp"

namespace pelo::testing {

class FakeRuntime;

class FakeWebView final : public host::WebView {
public:
    FakeWebView(std::string label, host::WebViewSetup setup, std::string url)
        : label_(std::move(label)), setup_(std::move(setup)), url_(std::move(url)) {}

    const std::string& label() const override { return label_; }
    void evaluateScript(std::string script) override {
        std::lock_guard lock(mutex_);
        scripts_.push_back(std::move(script));
        changed_.notify_all();
    }
    std::string url() const override {
        std::lock_guard lock(mutex_);
        return url_;
    }
    void setUrl(std::string url) {
        std::lock_guard lock(mutex_);
        url_ = std::move(url);
    }

    const host::WebViewSetup& setup() const { return setup_; }
    std::vector<std::string> evaluated() const {
        std::lock_guard lock(mutex_);
        return scripts_;
    }
    void clearEvaluated() {
        std::lock_guard lock(mutex_);
        scripts_.clear();
    }
    // Waits until at least `count` scripts were evaluated (or the timeout).
    bool waitForScripts(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // Sends a custom-scheme request as the page would; the future gets the
    // response, or is broken when the responder was dropped unanswered.
    std::future<host::HttpResponse> request(const std::string& scheme, host::HttpRequest request);
    // Posts a message on the host channel as the page would.
    void postMessage(const std::string& text);

private:
    std::string label_;
    host::WebViewSetup setup_;
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    std::string url_;
    std::vector<std::string> scripts_;
};

class FakeWindow final : public host::Window {
public:
    FakeWindow(FakeRuntime& runtime, const context::WindowSettings& settings, host::WebViewSetup setup);

    const std::string& label() const override { return label_; }
    host::WebView* webview() override { return webview_.get(); }
    FakeWebView* fakeWebview() { return webview_.get(); }
    double scaleFactor() const override { return scale_; }
    host::PhysicalSize innerSize() const override { return innerSize_; }
    host::PhysicalSize outerSize() const override { return {innerSize_.width, innerSize_.height + 30}; }
    host::PhysicalPosition innerPosition() const override { return {position_.x, position_.y + 30}; }
    host::PhysicalPosition outerPosition() const override { return position_; }
    std::string title() const override { return title_; }
    std::uint64_t addListener(host::WindowEventListener listener) override;
    void close() override;
    void destroy() override;

    // Test controls.
    void emit(const host::WindowEvent& event);
    void setScale(double scale) { scale_ = scale; }
    void resize(host::PhysicalSize size);
    bool destroyed() const { return destroyed_; }
    const context::WindowSettings& settings() const { return settings_; }

private:
    FakeRuntime& runtime_;
    std::string label_;
    context::WindowSettings settings_;
    std::string title_;
    double scale_ = 1.0;
    host::PhysicalSize innerSize_;
    host::PhysicalPosition position_{100, 100};
    std::unique_ptr<FakeWebView> webview_;
    std::map<std::uint64_t, host::WindowEventListener> listeners_;
    std::uint64_t nextListener_ = 1;
    bool destroyed_ = false;
};

class FakeRuntime final : public host::Runtime {
public:
    explicit FakeRuntime(host::PlatformForms forms = linuxForms());
    ~FakeRuntime() override;

    static host::PlatformForms linuxForms();

    const host::PlatformForms& platform() const override { return forms_; }
    Result<void> post(std::function<void()> work) override;
    bool onUiThread() const override;
    Result<host::Window*> createWindow(const context::WindowSettings& settings, const context::Icon& defaultIcon,
                                       host::WebViewSetup webview) override;
    host::Window* findWindow(const std::string& label) override;
    std::vector<host::Window*> windows() override;
    Result<int> run(std::function<Result<void>()> onReady) override;
    void exit(int code) override;

    // Test controls.
    FakeWindow* fakeWindow(const std::string& label);
    // Runs the event loop on a thread of its own; stop() ends it and joins.
    void startLoop();
    void stop();
    // Runs queued work on the calling thread (when no loop runs).
    void pump();
    void windowDestroyed(FakeWindow* window);
    std::optional<std::string> failNextWindow;  // the next createWindow fails with this text
    std::vector<std::string> createdLabels;

private:
    host::PlatformForms forms_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool closed_ = false;
    bool exitRequested_ = false;
    int exitCode_ = 0;
    std::thread::id uiThread_;
    std::thread loop_;
    std::vector<std::unique_ptr<FakeWindow>> windows_;
    std::vector<std::unique_ptr<FakeWindow>> graveyard_;
};

}  // namespace pelo::testing
