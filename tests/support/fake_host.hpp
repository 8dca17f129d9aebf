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

#include "context/color.hpp"
#include "context/icon.hpp"
#include "context/window_settings.hpp"
#include "host/seam/host.hpp"
#include "host/common/window_list.hpp"

namespace pelo::testing {

class FakeRuntime;

// What a fake web view's setters change; read it after a command answered
// (or through runtime.call while a loop runs).
struct FakeWebViewState {
    host::PhysicalPosition position{};  // within the window
    host::PhysicalSize size{};
    bool autoResize = true;  // follows the window's client area
    double zoom = 1.0;
    std::optional<context::Color> background;
    bool focused = false;
    bool visible = true;
    bool closed = false;
    int prints = 0;
    int browsingDataClears = 0;
};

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

    Result<host::PhysicalPosition> position() const override { return state.position; }
    Result<host::PhysicalSize> size() const override { return state.size; }
    Result<void> setPosition(host::PhysicalPosition at) override;
    Result<void> setSize(host::PhysicalSize size) override;
    Result<void> setAutoResize(bool on) override;
    Result<void> setZoom(double zoom) override;
    Result<void> setBackgroundColor(const context::Color* color) override;
    Result<void> setFocus() override;
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> close() override;
    Result<void> print() override;
    Result<void> clearAllBrowsingData() override;

    FakeWebViewState state;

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
    // The page commits a new document at `url` (a navigation, a reload):
    // the address changes and the core hears of it.
    void commitDocument(const std::string& url);
    // Tells the core, once, that the web view is gone (close() and the
    // window's destroy() do this).
    void reportClosed();

private:
    std::string label_;
    host::WebViewSetup setup_;
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    std::string url_;
    std::vector<std::string> scripts_;
    bool closedReported_ = false;
};

// What a fake window's setters change, beyond size, position and title.
struct FakeWindowState {
    bool fullscreen = false;
    bool minimized = false;
    bool maximized = false;
    bool focused = true;
    bool decorated = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool visible = true;
    bool enabled = true;
    bool alwaysOnTop = false;
    bool alwaysOnBottom = false;
    bool shadow = true;
    bool contentProtected = false;
    bool focusable = true;
    bool skipTaskbar = false;
    bool visibleOnAllWorkspaces = false;
    bool cursorGrab = false;
    bool cursorVisible = true;
    bool ignoreCursorEvents = false;
    host::CursorIcon cursorIcon = host::CursorIcon::Default;
    std::optional<host::PhysicalPosition> cursorPosition;  // last set, client coordinates
    host::SizeConstraints constraints;
    std::optional<context::Color> background;
    std::optional<host::Theme> forcedTheme;  // nullopt: the runtime's systemTheme
    host::TitleBarStyle titleBarStyle = host::TitleBarStyle::Visible;
    std::optional<context::WindowEffectsConfig> effects;
    std::optional<host::UserAttentionType> attention;
    host::ProgressBarState progress;
    std::optional<std::int64_t> badgeCount;
    std::optional<context::Icon> icon;
    std::optional<context::Icon> overlayIcon;
    int dragStarts = 0;
    std::optional<host::ResizeDirection> resizeDrag;
};

class FakeWindow final : public host::Window {
public:
    FakeWindow(FakeRuntime& runtime, const context::WindowSettings& settings, host::WebViewSetup setup);

    const std::string& label() const override { return label_; }
    host::WebView* webview() override { return webview_.get(); }
    FakeWebView* fakeWebview() { return webview_.get(); }
    double scaleFactor() const override { return scale_; }
    host::PhysicalSize innerSize() const override { return innerSize_; }
    // A decorated window has a 30-pixel title bar above its client area.
    host::PhysicalSize outerSize() const override {
        return {innerSize_.width, innerSize_.height + titleBarHeight()};
    }
    host::PhysicalPosition innerPosition() const override {
        return {position_.x, position_.y + static_cast<std::int32_t>(titleBarHeight())};
    }
    host::PhysicalPosition outerPosition() const override { return position_; }
    std::string title() const override { return title_; }
    std::uint64_t addListener(host::WindowEventListener listener) override;
    void close() override;
    void destroy() override;

    Result<bool> isFullscreen() const override { return state.fullscreen; }
    Result<bool> isMinimized() const override { return state.minimized; }
    Result<bool> isMaximized() const override { return state.maximized; }
    Result<bool> isFocused() const override { return state.focused; }
    Result<bool> isDecorated() const override { return state.decorated; }
    Result<bool> isResizable() const override { return state.resizable; }
    Result<bool> isMaximizable() const override { return state.maximizable; }
    Result<bool> isMinimizable() const override { return state.minimizable; }
    Result<bool> isClosable() const override { return state.closable; }
    Result<bool> isVisible() const override { return state.visible; }
    Result<bool> isEnabled() const override { return state.enabled; }
    Result<bool> isAlwaysOnTop() const override { return state.alwaysOnTop; }
    Result<host::Theme> theme() const override;
    // The monitor that holds the centre of the outer frame.
    Result<std::optional<host::Monitor>> currentMonitor() const override;
    Result<host::SizeConstraints> sizeConstraints() const override { return state.constraints; }

    Result<void> maximize() override;
    Result<void> unmaximize() override;
    Result<void> minimize() override;
    Result<void> unminimize() override;
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> setFocus() override;
    Result<void> startDragging() override;
    Result<void> startResizeDragging(host::ResizeDirection direction) override;

    Result<void> setTitle(const std::string& title) override;
    Result<void> setResizable(bool on) override { return set(state.resizable, on); }
    Result<void> setMaximizable(bool on) override { return set(state.maximizable, on); }
    Result<void> setMinimizable(bool on) override { return set(state.minimizable, on); }
    Result<void> setClosable(bool on) override { return set(state.closable, on); }
    Result<void> setEnabled(bool on) override { return set(state.enabled, on); }
    Result<void> setDecorations(bool on) override { return set(state.decorated, on); }
    Result<void> setShadow(bool on) override { return set(state.shadow, on); }
    Result<void> setAlwaysOnTop(bool on) override;
    Result<void> setAlwaysOnBottom(bool on) override;
    Result<void> setContentProtected(bool on) override { return set(state.contentProtected, on); }
    Result<void> setFullscreen(bool on) override { return set(state.fullscreen, on); }
    Result<void> setFocusable(bool on) override { return set(state.focusable, on); }
    Result<void> setSkipTaskbar(bool on) override { return set(state.skipTaskbar, on); }
    Result<void> setVisibleOnAllWorkspaces(bool on) override { return set(state.visibleOnAllWorkspaces, on); }
    Result<void> setCursorGrab(bool on) override { return set(state.cursorGrab, on); }
    Result<void> setCursorVisible(bool on) override { return set(state.cursorVisible, on); }
    Result<void> setIgnoreCursorEvents(bool on) override { return set(state.ignoreCursorEvents, on); }
    Result<void> setCursorIcon(host::CursorIcon icon) override;
    Result<void> setCursorPosition(host::PhysicalPosition at) override;
    Result<void> setSize(host::PhysicalSize size) override;
    Result<void> setSizeConstraints(const host::SizeConstraints& constraints) override;
    Result<void> setPosition(host::PhysicalPosition at) override;
    Result<void> setBackgroundColor(const context::Color* color) override;
    Result<void> setTheme(std::optional<host::Theme> theme) override;
    Result<void> setTitleBarStyle(host::TitleBarStyle style) override;
    Result<void> setEffects(const context::WindowEffectsConfig* effects) override;
    Result<void> requestUserAttention(std::optional<host::UserAttentionType> type) override;
    Result<void> setProgressBar(const host::ProgressBarState& progress) override;
    Result<void> setBadgeCount(std::optional<std::int64_t> count) override;
    Result<void> setIcon(const context::Icon& icon) override;
    Result<void> setOverlayIcon(const context::Icon* icon) override;

    // Test controls: the state behind the queries and setters.
    FakeWindowState state;

    // Test controls.
    void emit(const host::WindowEvent& event);
    void setScale(double scale) { scale_ = scale; }
    // Sets the client-area size and emits the resized event.
    void resize(host::PhysicalSize size);
    // Sets the outer position and emits the moved event.
    void move(host::PhysicalPosition position);
    bool destroyed() const { return destroyed_; }
    const context::WindowSettings& settings() const { return settings_; }

private:
    std::uint32_t titleBarHeight() const { return state.decorated && !state.fullscreen ? 30 : 0; }
    Result<void> set(bool& flag, bool on);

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
    void close() override;
    void destroyWindows() override;
    Result<std::vector<host::Monitor>> availableMonitors() const override { return monitors; }
    Result<host::PhysicalPosition> cursorPosition() const override { return cursor; }
    std::optional<host::StandardFolders> standardFolders() const override { return folders; }

    // The desktop, primary monitor first (one 1920x1080 monitor at scale 1
    // unless a test says otherwise). New windows take the primary monitor's
    // scale factor. Change these before startLoop() or through call().
    std::vector<host::Monitor> monitors{defaultMonitor()};
    host::PhysicalPosition cursor{};
    host::Theme systemTheme = host::Theme::Light;
    // The host's own standard folders (nullopt: the core's defaults).
    std::optional<host::StandardFolders> folders;
    static host::Monitor defaultMonitor();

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
    host::WindowList<FakeWindow> windows_;
    std::vector<std::shared_ptr<FakeWindow>> graveyard_;
};

}  // namespace pelo::testing
