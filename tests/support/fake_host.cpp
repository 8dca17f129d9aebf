/*
 * Keeps windows, web views and an event loop in memory. createWindow builds a window from its
 * settings, the window builds its web view from the setup callbacks, and setters mostly just write
 * into the public state records. Work passes through one queue, drained either by run() on the
 * loop's thread or by pump() on the caller's. The runtime's mutex covers the queue, the exit flags
 * and the UI thread id, and a web view's mutex covers its address and scripts. The state records
 * have no lock, so touch them on the loop's thread while a loop runs.
 */
#include "support/fake_host.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace pelo::testing {

namespace {

// Logical pixels to physical ones, kept inside the range of the type.
template <class T>
T physical(double logical, double scale) {
    // Rounds first, then clamps while still a double, because casting an out-of-range double to an
    // integer is undefined. 800 at scale 1.5 gives 1200, and -5 for an unsigned type gives 0.
    const double v = std::round(logical * scale);
    return static_cast<T>(std::clamp(v, static_cast<double>(std::numeric_limits<T>::min()),
                                     static_cast<double>(std::numeric_limits<T>::max())));
}

}  // namespace

// ---- web view ----------------------------------------------------------------

bool FakeWebView::waitForScripts(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The count is the total since the last clearEvaluated(), not since this call, so scripts that
    // already ran satisfy it at once. False means the timeout passed with too few.
    return changed_.wait_for(lock, timeout, [&] { return scripts_.size() >= count; });
}

std::future<host::HttpResponse> FakeWebView::request(const std::string& scheme, host::HttpRequest request) {
    // Shared because the responder may be kept and called long after this function has returned.
    auto promise = std::make_shared<std::promise<host::HttpResponse>>();
    auto future = promise->get_future();
    for (const auto& [name, handler] : setup_.schemes) {
        if (name != scheme) continue;
        // One flag per request: the first answer wins and later ones are dropped, since a second
        // set_value would throw.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        handler(label_, std::move(request), [promise, answered](host::HttpResponse response) {
            if (!answered->exchange(true)) promise->set_value(std::move(response));
        });
        return future;
    }
    // An unknown scheme is not thrown here; the caller meets the error when it calls get() on the
    // future.
    promise->set_exception(std::make_exception_ptr(std::runtime_error("no handler for scheme " + scheme)));
    return future;
}

void FakeWebView::postMessage(const std::string& text) {
    // url() has released the mutex before the handler starts, so the handler may call
    // evaluateScript() or url() without deadlock.
    if (setup_.onMessage) setup_.onMessage(label_, host::PageMessage{text, url()});
}

void FakeWebView::commitDocument(const std::string& url) {
    // The address changes first, so a handler that reads url() sees the new document.
    setUrl(url);
    if (setup_.onDocumentCommitted) setup_.onDocumentCommitted(label_, url);
}

void FakeWebView::reportClosed() {
    if (closedReported_) return;
    // Set before the callback, so a handler that closes the web view again does not cause a second
    // report.
    closedReported_ = true;
    if (setup_.onClosed) setup_.onClosed(label_);
}

Result<void> FakeWebView::setPosition(host::PhysicalPosition at) {
    state.position = at;
    return {};
}

Result<void> FakeWebView::setSize(host::PhysicalSize size) {
    state.size = size;
    return {};
}

Result<void> FakeWebView::setAutoResize(bool on) {
    state.autoResize = on;
    return {};
}

Result<void> FakeWebView::setZoom(double zoom) {
    state.zoom = zoom;
    return {};
}

Result<void> FakeWebView::setBackgroundColor(const context::Color* color) {
    // A null pointer clears the colour; otherwise the value is copied and the caller's object need
    // not outlive the call.
    state.background = color ? std::optional<context::Color>(*color) : std::nullopt;
    return {};
}

Result<void> FakeWebView::setFocus() {
    state.focused = true;
    return {};
}

Result<void> FakeWebView::show() {
    state.visible = true;
    return {};
}

Result<void> FakeWebView::hide() {
    state.visible = false;
    return {};
}

Result<void> FakeWebView::close() {
    // Only marks the record. The owning window still holds the object, so its state can be read
    // afterwards.
    state.closed = true;
    reportClosed();
    return {};
}

Result<void> FakeWebView::print() {
    ++state.prints;
    return {};
}

Result<void> FakeWebView::clearAllBrowsingData() {
    ++state.browsingDataClears;
    return {};
}

// ---- window --------------------------------------------------------------------

FakeWindow::FakeWindow(FakeRuntime& runtime, const context::WindowSettings& settings, host::WebViewSetup setup)
    : runtime_(runtime), label_(settings.label), settings_(settings), title_(settings.title) {
    // Must come before the first use of px, which reads scale_. With no monitors the scale stays
    // 1.0.
    if (!runtime.monitors.empty()) scale_ = runtime.monitors.front().scaleFactor;
    const auto px = [&](double v) { return physical<std::uint32_t>(v, scale_); };
    innerSize_ = {px(settings.width), px(settings.height)};

    state.fullscreen = settings.fullscreen;
    state.maximized = settings.maximized;
    // A window that is hidden or cannot take focus starts unfocused even if the settings ask for
    // focus.
    state.focused = settings.focus && settings.visible && settings.focusable;
    state.decorated = settings.decorations;
    state.resizable = settings.resizable;
    state.maximizable = settings.maximizable;
    state.minimizable = settings.minimizable;
    state.closable = settings.closable;
    state.visible = settings.visible;
    state.alwaysOnTop = settings.alwaysOnTop;
    state.alwaysOnBottom = settings.alwaysOnBottom;
    state.shadow = settings.shadow;
    state.contentProtected = settings.contentProtected;
    state.focusable = settings.focusable;
    state.skipTaskbar = settings.skipTaskbar;
    state.visibleOnAllWorkspaces = settings.visibleOnAllWorkspaces;
    // Limits are converted with the same scale as the size; one that is not given leaves its
    // constraint untouched.
    if (settings.minWidth) state.constraints.minWidth = px(*settings.minWidth);
    if (settings.minHeight) state.constraints.minHeight = px(*settings.minHeight);
    if (settings.maxWidth) state.constraints.maxWidth = px(*settings.maxWidth);
    if (settings.maxHeight) state.constraints.maxHeight = px(*settings.maxHeight);
    state.background = settings.backgroundColor;
    if (settings.theme)
        state.forcedTheme = *settings.theme == context::Theme::Dark ? host::Theme::Dark : host::Theme::Light;
    // The cast maps by number, so both enums must give matching styles the same values.
    state.titleBarStyle = static_cast<host::TitleBarStyle>(settings.titleBarStyle);
    state.effects = settings.windowEffects;

    // Both coordinates are needed; with only one, the window keeps its default position of 100,
    // 100.
    if (settings.x && settings.y)
        position_ = {physical<std::int32_t>(*settings.x, scale_), physical<std::int32_t>(*settings.y, scale_)};
    // Comes after the explicit position and so overrides it when both are given.
    if (settings.center && !runtime.monitors.empty()) {
        const host::Monitor& m = runtime.monitors.front();
        // Depends on the decorated and fullscreen flags set above, which decide whether a title
        // bar is counted.
        const host::PhysicalSize outer = outerSize();
        // An 800x600 decorated window has an 800x630 frame; in a 1920x1040 work area at 0, 0 it
        // lands at 560, 205. The 64-bit subtraction keeps the sign when the window is larger than
        // the work area: width 2000 gives -40 instead of wrapping around.
        position_ = {m.workAreaPosition.x + static_cast<std::int32_t>((std::int64_t{m.workAreaSize.width} - outer.width) / 2),
                     m.workAreaPosition.y + static_cast<std::int32_t>((std::int64_t{m.workAreaSize.height} - outer.height) / 2)};
    }

    // Copied out beforehand, because setup is moved from in the same call that needs the address.
    std::string url = setup.url;
    webview_ = std::make_unique<FakeWebView>(settings.label, std::move(setup), url);
    webview_->state.size = innerSize_;
}

std::uint64_t FakeWindow::addListener(host::WindowEventListener listener) {
    // Ids start at 1 and are not reused. They are also the map's keys, so listeners run in the
    // order they were added.
    std::uint64_t id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void FakeWindow::emit(const host::WindowEvent& event) {
    // Iterates over a copy so that a listener may add another during the event; the new one hears
    // the next event, not this one.
    auto listeners = listeners_;
    for (auto& [_, l] : listeners) l(event);
}

void FakeWindow::resize(host::PhysicalSize size) {
    innerSize_ = size;
    // Done before the event goes out, so listeners find the web view at its new size. With
    // autoResize off it keeps its own size.
    if (webview_ && webview_->state.autoResize) webview_->state.size = size;
    host::WindowEvent e{host::WindowEvent::Kind::Resized};
    e.size = size;
    emit(e);
}

void FakeWindow::move(host::PhysicalPosition position) {
    position_ = position;
    host::WindowEvent e{host::WindowEvent::Kind::Moved};
    e.position = position;
    emit(e);
}

// Shared by the plain on/off setters: it stores the value, emits no event and cannot fail.
Result<void> FakeWindow::set(bool& flag, bool on) {
    flag = on;
    return {};
}

// Without a forced theme the runtime's value is read at each call, so a later change of
// systemTheme shows here.
Result<host::Theme> FakeWindow::theme() const { return state.forcedTheme.value_or(runtime_.systemTheme); }

Result<std::optional<host::Monitor>> FakeWindow::currentMonitor() const {
    const host::PhysicalSize outer = outerSize();
    // Dividing by 2.0 keeps half pixels. An 800x630 frame at 100, 100 is looked up by the point
    // 500, 415.
    return runtime_.monitorFromPoint(position_.x + outer.width / 2.0, position_.y + outer.height / 2.0);
}

Result<void> FakeWindow::maximize() {
    state.maximized = true;
    // The maximized flag survives minimize(), so a maximized window that is minimized and then
    // unminimized is maximized again.
    state.minimized = false;
    return {};
}

Result<void> FakeWindow::unmaximize() {
    state.maximized = false;
    return {};
}

Result<void> FakeWindow::minimize() {
    state.minimized = true;
    // Focus is lost here and unminimize() does not give it back; setFocus() has to be called.
    state.focused = false;
    return {};
}

Result<void> FakeWindow::unminimize() {
    state.minimized = false;
    return {};
}

Result<void> FakeWindow::show() {
    state.visible = true;
    return {};
}

Result<void> FakeWindow::hide() {
    state.visible = false;
    state.focused = false;
    return {};
}

Result<void> FakeWindow::setFocus() {
    // Reports success and changes nothing, so a caller cannot tell from the result whether focus
    // was taken.
    if (!state.focusable) return {};
    state.focused = true;
    state.minimized = false;
    return {};
}

Result<void> FakeWindow::startDragging() {
    ++state.dragStarts;
    return {};
}

Result<void> FakeWindow::startResizeDragging(host::ResizeDirection direction) {
    state.resizeDrag = direction;
    return {};
}

Result<void> FakeWindow::setTitle(const std::string& title) {
    title_ = title;
    return {};
}

Result<void> FakeWindow::setAlwaysOnTop(bool on) {
    state.alwaysOnTop = on;
    // The two stacking flags exclude each other when one is turned on. Turning one off leaves the
    // other as it is.
    if (on) state.alwaysOnBottom = false;
    return {};
}

Result<void> FakeWindow::setAlwaysOnBottom(bool on) {
    state.alwaysOnBottom = on;
    if (on) state.alwaysOnTop = false;
    return {};
}

Result<void> FakeWindow::setCursorIcon(host::CursorIcon icon) {
    state.cursorIcon = icon;
    return {};
}

Result<void> FakeWindow::setCursorPosition(host::PhysicalPosition at) {
    state.cursorPosition = at;
    const host::PhysicalPosition client = innerPosition();
    // The position is relative to the client area, while the runtime's cursor is in desktop
    // coordinates. For a decorated window at 100, 100 the point 10, 20 becomes 110, 150, as the
    // title bar adds 30.
    runtime_.cursor = {client.x + at.x, client.y + at.y};
    return {};
}

Result<void> FakeWindow::setSize(host::PhysicalSize size) {
    // Goes through resize(), so listeners and an auto-resizing web view follow as they would for a
    // resize made by a test.
    resize(size);
    return {};
}

Result<void> FakeWindow::setSizeConstraints(const host::SizeConstraints& constraints) {
    // Recorded for inspection only; resize() does not clamp to these limits.
    state.constraints = constraints;
    return {};
}

Result<void> FakeWindow::setPosition(host::PhysicalPosition at) {
    move(at);
    return {};
}

Result<void> FakeWindow::setBackgroundColor(const context::Color* color) {
    state.background = color ? std::optional<context::Color>(*color) : std::nullopt;
    return {};
}

Result<void> FakeWindow::setTheme(std::optional<host::Theme> theme) {
    state.forcedTheme = theme;
    return {};
}

Result<void> FakeWindow::setTitleBarStyle(host::TitleBarStyle style) {
    state.titleBarStyle = style;
    return {};
}

Result<void> FakeWindow::setEffects(const context::WindowEffectsConfig* effects) {
    state.effects = effects ? std::optional<context::WindowEffectsConfig>(*effects) : std::nullopt;
    return {};
}

Result<void> FakeWindow::requestUserAttention(std::optional<host::UserAttentionType> type) {
    state.attention = type;
    return {};
}

Result<void> FakeWindow::setProgressBar(const host::ProgressBarState& progress) {
    // Merges instead of replacing: an update that carries only a status leaves the earlier
    // progress value in place, and the other way round.
    if (progress.status) state.progress.status = progress.status;
    if (progress.progress) state.progress.progress = progress.progress;
    return {};
}

Result<void> FakeWindow::setBadgeCount(std::optional<std::int64_t> count) {
    state.badgeCount = count;
    return {};
}

Result<void> FakeWindow::setIcon(const context::Icon& icon) {
    state.icon = icon;
    return {};
}

Result<void> FakeWindow::setOverlayIcon(const context::Icon* icon) {
    state.overlayIcon = icon ? std::optional<context::Icon>(*icon) : std::nullopt;
    return {};
}

void FakeWindow::close() {
    if (destroyed_) return;
    // Listeners get the close request through emit(), and the window goes only if the outcome
    // allows it. Calling destroy() directly skips that question.
    if (host::closeRequestAllowed([this](const host::WindowEvent& event) { emit(event); })) destroy();
}

void FakeWindow::destroy() {
    if (destroyed_) return;
    // Set before the event, so a listener that calls close() or destroy() again returns at once.
    destroyed_ = true;
    emit(host::WindowEvent{host::WindowEvent::Kind::Destroyed});
    // The window's web view goes with it.
    if (webview_) {
        webview_->state.closed = true;
        webview_->reportClosed();
    }
    // Last, because it takes the window out of the runtime's list and may request the loop's exit;
    // listeners have run by then.
    runtime_.windowDestroyed(this);
}

// ---- runtime -------------------------------------------------------------------

FakeRuntime::FakeRuntime(host::PlatformForms forms) : forms_(std::move(forms)), uiThread_(std::this_thread::get_id()) {}

// A std::thread that is still joinable when destroyed terminates the process, so the loop is ended
// and joined first.
FakeRuntime::~FakeRuntime() { stop(); }

host::Monitor FakeRuntime::defaultMonitor() {
    host::Monitor m;
    m.name = "FAKE-1";
    m.size = {1920, 1080};
    m.position = {0, 0};
    // The work area is 40 pixels shorter than the monitor, all of it at the bottom, so centring
    // differs from centring on the full size.
    m.workAreaSize = {1920, 1040};
    m.workAreaPosition = {0, 0};
    m.scaleFactor = 1.0;
    return m;
}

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
    // Refused only once the loop has ended or close() was called. After exit() alone, work is
    // still accepted until the queue runs dry.
    if (closed_) return fail("the event loop has been closed");
    queue_.push_back(std::move(work));
    wake_.notify_all();
    return {};
}

bool FakeRuntime::onUiThread() const {
    // Locked because run() can change the id from another thread. Until run() is called, the
    // constructing thread counts as the UI thread.
    std::lock_guard lock(mutex_);
    return std::this_thread::get_id() == uiThread_;
}

Result<host::Window*> FakeRuntime::createWindow(const context::WindowSettings& settings,
                                                const context::Icon& defaultIcon, host::WebViewSetup webview) {
    if (failNextWindow) {
        // Copied before the reset destroys it. The failure applies to one call, and the next
        // creation proceeds normally.
        std::string text = *failNextWindow;
        failNextWindow.reset();
        return fail(text);
    }
    auto created = windows_.create(settings.label, [&]() -> Result<std::shared_ptr<FakeWindow>> {
        auto window = std::make_shared<FakeWindow>(*this, settings, std::move(webview));
        window->state.icon = defaultIcon;
        return window;
    });
    // Labels are noted in creation order and only on success; they stay after the window is
    // destroyed.
    if (created) createdLabels.push_back(settings.label);
    return created;
}

host::Window* FakeRuntime::findWindow(const std::string& label) { return windows_.find(label); }

FakeWindow* FakeRuntime::fakeWindow(const std::string& label) { return windows_.find(label); }

std::vector<host::Window*> FakeRuntime::windows() { return windows_.all(); }

void FakeRuntime::windowDestroyed(FakeWindow* window) {
    // destroy() is still running on this window, and tests may hold pointers to it, so the record
    // is parked here until destroyWindows() or the runtime's end.
    if (auto record = windows_.take(window)) graveyard_.push_back(std::move(record));
    if (windows_.empty()) exit(0);
}

Result<int> FakeRuntime::run(std::function<Result<void>()> onReady) {
    {
        std::lock_guard lock(mutex_);
        // Set before onReady, so that onUiThread() is already true inside it.
        uiThread_ = std::this_thread::get_id();
    }
    if (onReady) {
        // Runs before any queued work and without the lock, so it may post. If it fails, the queue
        // is closed and work already posted is not run.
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
            // Exit waits for an empty queue, so work accepted earlier still runs. Closing under
            // the same lock as the check means no post can be accepted and then left behind.
            if (queue_.empty() && exitRequested_) {
                closed_ = true;
                return exitCode_;
            }
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // Called with the mutex released, since work may itself call post() or exit(), which take
        // it.
        work();
    }
}

void FakeRuntime::exit(int code) {
    std::lock_guard lock(mutex_);
    // The latest call decides the code. The exit request is never cleared, so a runtime's loop is
    // good for one run.
    exitCode_ = code;
    exitRequested_ = true;
    wake_.notify_all();
}

void FakeRuntime::close() {
    std::deque<std::function<void()>> pending;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // Taken out under the lock but destroyed after it, because destroying a closure may run
        // code that calls post() and would deadlock.
        pending.swap(queue_);
    }
    pending.clear();
}

void FakeRuntime::destroyWindows() {
    // Both lists are emptied before the windows are freed. No Destroyed event is emitted, and
    // window pointers obtained earlier become invalid.
    auto windows = windows_.takeAll();
    auto graveyard = std::exchange(graveyard_, {});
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
    // Returns only once the loop's thread is registered as the UI thread. The wait also keeps the
    // promise, captured by reference, alive until it is set.
    ready.wait();
}

void FakeRuntime::stop() {
    // Makes a repeated call, or one without startLoop(), do nothing; the destructor relies on
    // this.
    if (!loop_.joinable()) return;
    exit(0);
    loop_.join();
}

void FakeRuntime::pump() {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            // Work posted by the work being run is handled in the same call, so this returns only
            // when nothing is left.
            if (queue_.empty()) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
    }
}

}  // namespace pelo::testing
