#pragma once
// The platform seam. The portable core talks to windows and web views only
// through these interfaces; host/gtk and host/win32 implement them and a fake
// host (tests/support) stands in for unit tests.
//
// Threads: the UI thread owns every Window and WebView. Other threads reach
// them only through Runtime::post / Runtime::call. Methods of Window and
// WebView are UI-thread only unless marked otherwise.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "host/seam/standard_folders.hpp"

namespace pelo::context {
struct WindowSettings;
struct Icon;
struct Color;
struct WindowEffectsConfig;
}  // namespace pelo::context

namespace pelo::host {

// ---- plain records ---------------------------------------------------------

using Headers = std::vector<std::pair<std::string, std::string>>;

// Finds a header by name, ASCII case-insensitively.
const std::string* findHeader(const Headers& headers, std::string_view name);

struct HttpRequest {
    std::string method;
    std::string url;  // as the core expects it: "ipc://localhost/cmd", "mirel://localhost/a"
    Headers headers;
    std::string body;
};

struct HttpResponse {
    int status = 200;
    Headers headers;
    std::string body;
};

// Accepts exactly one response; callable from any thread. Dropping it
// without calling it sends nothing.
using Responder = std::function<void(HttpResponse)>;

// A custom-scheme request made by the page of the web view `webviewLabel`.
using SchemeHandler = std::function<void(const std::string& webviewLabel, HttpRequest, Responder)>;

// A text message the page posted on its host channel, with the URL of the
// document that posted it: the web view's committed document, never the
// address of a load that is still pending (a host that cannot tell the two
// apart must not guess).
struct PageMessage {
    std::string text;
    std::string pageUrl;
};
using MessageHandler = std::function<void(const std::string& webviewLabel, PageMessage)>;

struct UserScript {
    std::string source;
    bool mainFrameOnly = true;
};

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};

enum class Theme { Light, Dark };

struct Monitor {
    std::optional<std::string> name;
    PhysicalSize size;
    PhysicalPosition position;
    PhysicalSize workAreaSize;
    PhysicalPosition workAreaPosition;
    double scaleFactor = 1.0;
};

// Limits of a window's client area in physical pixels; nullopt: no limit.
struct SizeConstraints {
    std::optional<std::uint32_t> minWidth, minHeight, maxWidth, maxHeight;
    bool operator==(const SizeConstraints&) const = default;
};

// Mouse cursor shapes over a window.
enum class CursorIcon {
    Default, Crosshair, Hand, Arrow, Move, Text, Wait, Help, Progress, NotAllowed, ContextMenu, Cell,
    VerticalText, Alias, Copy, NoDrop, Grab, Grabbing, AllScroll, ZoomIn, ZoomOut, EResize, NResize,
    NeResize, NwResize, SResize, SeResize, SwResize, WResize, EwResize, NsResize, NeswResize, NwseResize,
    ColResize, RowResize,
};

// The edge or corner a resize drag starts from.
enum class ResizeDirection { East, North, NorthEast, NorthWest, South, SouthEast, SouthWest, West };

// Critical: flash caption and taskbar button until the window is in front;
// Informational: flash the taskbar button a few times.
enum class UserAttentionType { Critical, Informational };

enum class ProgressBarStatus { None, Normal, Indeterminate, Paused, Error };

// Progress on the window's taskbar button; an absent member stays as it is.
struct ProgressBarState {
    std::optional<ProgressBarStatus> status;
    std::optional<std::uint64_t> progress;  // percent
    bool operator==(const ProgressBarState&) const = default;
};

enum class TitleBarStyle { Visible, Transparent, Overlay };

// The error of an operation that a host does not offer:
// "<operation> is not supported on this platform".
Error unsupported(std::string_view operation);

// Given to every receiver of a close request; prevent() keeps the window open.
class CloseSignal {
public:
    void prevent() { prevented_ = true; }
    bool prevented() const { return prevented_; }

private:
    bool prevented_ = false;
};

struct WindowEvent {
    enum class Kind {
        Resized,             // size
        Moved,               // position
        CloseRequested,      // closeSignal
        Destroyed,
        Focused,             // focused
        ScaleFactorChanged,  // scaleFactor, size
        ThemeChanged,        // theme
        DragEnter,           // paths, position
        DragOver,            // position
        DragDrop,            // paths, position
        DragLeave,
    };
    explicit WindowEvent(Kind k) : kind(k) {}

    Kind kind;
    PhysicalSize size{};
    PhysicalPosition position{};
    bool focused = false;
    double scaleFactor = 1.0;
    Theme theme = Theme::Light;
    std::vector<std::string> paths;
    CloseSignal* closeSignal = nullptr;
};

using WindowEventListener = std::function<void(const WindowEvent&)>;

// Sends a window's listeners its close request (through `emit`); true
// unless one of them kept the window open.
template <typename Emit>
bool closeRequestAllowed(Emit&& emit) {
    CloseSignal signal;
    WindowEvent event{WindowEvent::Kind::CloseRequested};
    event.closeSignal = &signal;
    emit(event);
    return !signal.prevented();
}

// The web view `webviewLabel` committed a new document (a navigation, a
// reload or a step in its history), whose address is `url`.
using DocumentHandler = std::function<void(const std::string& webviewLabel, const std::string& url)>;
// The web view `webviewLabel` is gone: its page or a command closed it, or
// its window was destroyed.
using ClosedHandler = std::function<void(const std::string& webviewLabel)>;

// What the core hands a host to build the web view of a window.
struct WebViewSetup {
    std::string url;                                             // the address to start on
    std::vector<UserScript> scripts;                             // after the host-channel bootstrap
    std::vector<std::pair<std::string, SchemeHandler>> schemes;  // e.g. {"ipc", ...}, {"mirel", ...}
    MessageHandler onMessage;
    // Called on the UI thread, each before anything of the new document (or
    // nothing more of the web view) reaches the other handlers; onClosed
    // once per web view.
    DocumentHandler onDocumentCommitted;
    ClosedHandler onClosed;
};

// Values that differ between platforms and that pages can see.
struct PlatformForms {
    std::string osName;         // "linux", "windows"
    std::string ipcBase;        // "ipc://localhost" / "http://ipc.localhost"
    std::string appOriginBase;  // "mirel://localhost" / "http://mirel.localhost"
    std::string hostChannelBootstrap;  // script defining window.ipc
    char pathSeparator = '/';
    char pathDelimiter = ':';
};

// ---- objects -----------------------------------------------------------------

class WebView {
public:
    virtual ~WebView() = default;
    virtual const std::string& label() const = 0;
    // Runs a script in the page's main frame. Safe to call from any thread:
    // the host queues it to the UI thread; failures are ignored.
    virtual void evaluateScript(std::string script) = 0;
    virtual std::string url() const = 0;

    // Placement and state of the web view inside its window (UI thread).
    // Hosts override what they offer; the defaults fail with unsupported().
    virtual Result<PhysicalPosition> position() const { return std::unexpected(unsupported("webview_position")); }
    virtual Result<PhysicalSize> size() const { return std::unexpected(unsupported("webview_size")); }
    virtual Result<void> setPosition(PhysicalPosition) { return std::unexpected(unsupported("set_webview_position")); }
    virtual Result<void> setSize(PhysicalSize) { return std::unexpected(unsupported("set_webview_size")); }
    // Whether the web view follows the size of its window.
    virtual Result<void> setAutoResize(bool) { return std::unexpected(unsupported("set_webview_auto_resize")); }
    // Page zoom factor, 1.0 is 100 percent.
    virtual Result<void> setZoom(double) { return std::unexpected(unsupported("set_webview_zoom")); }
    // nullptr restores the default background.
    virtual Result<void> setBackgroundColor(const context::Color*) {
        return std::unexpected(unsupported("set_webview_background_color"));
    }
    virtual Result<void> setFocus() { return std::unexpected(unsupported("set_webview_focus")); }
    virtual Result<void> show() { return std::unexpected(unsupported("webview_show")); }
    virtual Result<void> hide() { return std::unexpected(unsupported("webview_hide")); }
    virtual Result<void> close() { return std::unexpected(unsupported("webview_close")); }
    // Opens the print dialog for the page.
    virtual Result<void> print() { return std::unexpected(unsupported("print")); }
    // Clears cache, cookies and storage of the web view's profile.
    virtual Result<void> clearAllBrowsingData() { return std::unexpected(unsupported("clear_all_browsing_data")); }
};

class Window {
public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;
    virtual WebView* webview() = 0;  // the content web view, if any
    virtual double scaleFactor() const = 0;
    virtual PhysicalSize innerSize() const = 0;
    virtual PhysicalSize outerSize() const = 0;
    virtual PhysicalPosition innerPosition() const = 0;
    virtual PhysicalPosition outerPosition() const = 0;
    virtual std::string title() const = 0;
    virtual std::uint64_t addListener(WindowEventListener listener) = 0;
    // Like pressing the close button (a close request that can be prevented).
    virtual void close() = 0;
    // Destroys the native window at once.
    virtual void destroy() = 0;

    // ---- state, placement and decoration (UI thread) ----------------------
    // Hosts override what they offer; the defaults fail with unsupported()
    // unless noted. Sizes and positions are physical pixels.
    virtual Result<bool> isFullscreen() const { return std::unexpected(unsupported("is_fullscreen")); }
    virtual Result<bool> isMinimized() const { return std::unexpected(unsupported("is_minimized")); }
    virtual Result<bool> isMaximized() const { return std::unexpected(unsupported("is_maximized")); }
    virtual Result<bool> isFocused() const { return std::unexpected(unsupported("is_focused")); }
    virtual Result<bool> isDecorated() const { return std::unexpected(unsupported("is_decorated")); }
    virtual Result<bool> isResizable() const { return std::unexpected(unsupported("is_resizable")); }
    virtual Result<bool> isMaximizable() const { return std::unexpected(unsupported("is_maximizable")); }
    virtual Result<bool> isMinimizable() const { return std::unexpected(unsupported("is_minimizable")); }
    virtual Result<bool> isClosable() const { return std::unexpected(unsupported("is_closable")); }
    virtual Result<bool> isVisible() const { return std::unexpected(unsupported("is_visible")); }
    virtual Result<bool> isEnabled() const { return std::unexpected(unsupported("is_enabled")); }
    virtual Result<bool> isAlwaysOnTop() const { return std::unexpected(unsupported("is_always_on_top")); }
    // The window's current theme (forced, or the system's).
    virtual Result<Theme> theme() const { return std::unexpected(unsupported("theme")); }
    // The monitor that holds the window, nullopt when none does.
    virtual Result<std::optional<Monitor>> currentMonitor() const {
        return std::unexpected(unsupported("current_monitor"));
    }
    // The current limits of the client area.
    virtual Result<SizeConstraints> sizeConstraints() const {
        return std::unexpected(unsupported("size_constraints"));
    }

    // Default: moves the outer frame to the centre of currentMonitor()'s work
    // area with setPosition().
    virtual Result<void> center();
    virtual Result<void> maximize() { return std::unexpected(unsupported("maximize")); }
    virtual Result<void> unmaximize() { return std::unexpected(unsupported("unmaximize")); }
    virtual Result<void> minimize() { return std::unexpected(unsupported("minimize")); }
    virtual Result<void> unminimize() { return std::unexpected(unsupported("unminimize")); }
    virtual Result<void> show() { return std::unexpected(unsupported("show")); }
    virtual Result<void> hide() { return std::unexpected(unsupported("hide")); }
    // Brings the window to the front with the keyboard focus.
    virtual Result<void> setFocus() { return std::unexpected(unsupported("set_focus")); }
    // Starts moving / resizing with the mouse (while the left button is down).
    virtual Result<void> startDragging() { return std::unexpected(unsupported("start_dragging")); }
    virtual Result<void> startResizeDragging(ResizeDirection) {
        return std::unexpected(unsupported("start_resize_dragging"));
    }

    virtual Result<void> setTitle(const std::string&) { return std::unexpected(unsupported("set_title")); }
    virtual Result<void> setResizable(bool) { return std::unexpected(unsupported("set_resizable")); }
    virtual Result<void> setMaximizable(bool) { return std::unexpected(unsupported("set_maximizable")); }
    virtual Result<void> setMinimizable(bool) { return std::unexpected(unsupported("set_minimizable")); }
    virtual Result<void> setClosable(bool) { return std::unexpected(unsupported("set_closable")); }
    virtual Result<void> setEnabled(bool) { return std::unexpected(unsupported("set_enabled")); }
    virtual Result<void> setDecorations(bool) { return std::unexpected(unsupported("set_decorations")); }
    // Whether an undecorated window casts the system shadow.
    virtual Result<void> setShadow(bool) { return std::unexpected(unsupported("set_shadow")); }
    virtual Result<void> setAlwaysOnTop(bool) { return std::unexpected(unsupported("set_always_on_top")); }
    virtual Result<void> setAlwaysOnBottom(bool) { return std::unexpected(unsupported("set_always_on_bottom")); }
    // Excludes the content from screen capture.
    virtual Result<void> setContentProtected(bool) { return std::unexpected(unsupported("set_content_protected")); }
    // Borderless full screen on the current monitor, or back.
    virtual Result<void> setFullscreen(bool) { return std::unexpected(unsupported("set_fullscreen")); }
    virtual Result<void> setFocusable(bool) { return std::unexpected(unsupported("set_focusable")); }
    virtual Result<void> setSkipTaskbar(bool) { return std::unexpected(unsupported("set_skip_taskbar")); }
    // Default: does nothing (not every desktop has workspaces to span).
    virtual Result<void> setVisibleOnAllWorkspaces(bool) { return {}; }
    // Confines the mouse cursor to the window.
    virtual Result<void> setCursorGrab(bool) { return std::unexpected(unsupported("set_cursor_grab")); }
    virtual Result<void> setCursorVisible(bool) { return std::unexpected(unsupported("set_cursor_visible")); }
    // Lets mouse input pass through the window.
    virtual Result<void> setIgnoreCursorEvents(bool) {
        return std::unexpected(unsupported("set_ignore_cursor_events"));
    }
    virtual Result<void> setCursorIcon(CursorIcon) { return std::unexpected(unsupported("set_cursor_icon")); }
    // Moves the mouse cursor to a point of the client area.
    virtual Result<void> setCursorPosition(PhysicalPosition) {
        return std::unexpected(unsupported("set_cursor_position"));
    }
    // Client-area size.
    virtual Result<void> setSize(PhysicalSize) { return std::unexpected(unsupported("set_size")); }
    // All four limits of the client area at once.
    virtual Result<void> setSizeConstraints(const SizeConstraints&) {
        return std::unexpected(unsupported("set_size_constraints"));
    }
    // Position of the outer frame's top-left corner on the desktop.
    virtual Result<void> setPosition(PhysicalPosition) { return std::unexpected(unsupported("set_position")); }
    // nullptr restores the default background.
    virtual Result<void> setBackgroundColor(const context::Color*) {
        return std::unexpected(unsupported("set_background_color"));
    }
    // nullopt follows the system theme.
    virtual Result<void> setTheme(std::optional<Theme>) { return std::unexpected(unsupported("set_theme")); }
    // Default: does nothing (the style only exists on some platforms).
    virtual Result<void> setTitleBarStyle(TitleBarStyle) { return {}; }
    // nullptr removes the effects.
    virtual Result<void> setEffects(const context::WindowEffectsConfig*) {
        return std::unexpected(unsupported("set_effects"));
    }
    // nullopt stops any flashing.
    virtual Result<void> requestUserAttention(std::optional<UserAttentionType>) {
        return std::unexpected(unsupported("request_user_attention"));
    }
    virtual Result<void> setProgressBar(const ProgressBarState&) {
        return std::unexpected(unsupported("set_progress_bar"));
    }
    // Default: does nothing (no badge on this kind of desktop).
    virtual Result<void> setBadgeCount(std::optional<std::int64_t>) { return {}; }
    virtual Result<void> setIcon(const context::Icon&) { return std::unexpected(unsupported("set_icon")); }
    // nullptr removes the overlay icon.
    virtual Result<void> setOverlayIcon(const context::Icon*) {
        return std::unexpected(unsupported("set_overlay_icon"));
    }
};

class Runtime {
public:
    virtual ~Runtime() = default;

    virtual const PlatformForms& platform() const = 0;

    // Queues work for the UI thread; any thread. Fails with
    // "the event loop has been closed" once the loop has ended.
    virtual Result<void> post(std::function<void()> work) = 0;
    virtual bool onUiThread() const = 0;

    // UI thread: creates a window and its web view from a settings record.
    virtual Result<Window*> createWindow(const context::WindowSettings& settings,
                                         const context::Icon& defaultIcon, WebViewSetup webview) = 0;
    virtual Window* findWindow(const std::string& label) = 0;
    virtual std::vector<Window*> windows() = 0;
    // The native menus (host/seam/menu.hpp), or nullptr where the host has none.
    virtual class MenuHost* menus() { return nullptr; }

    // ---- desktop (UI thread) ------------------------------------------------
    // Every monitor, the primary one first.
    virtual Result<std::vector<Monitor>> availableMonitors() const {
        return std::unexpected(unsupported("available_monitors"));
    }
    // Default: the first of availableMonitors(), nullopt when there is none.
    virtual Result<std::optional<Monitor>> primaryMonitor() const;
    // Default: the first of availableMonitors() whose area holds the point
    // (physical desktop coordinates), nullopt when none does.
    virtual Result<std::optional<Monitor>> monitorFromPoint(double x, double y) const;
    // The mouse cursor on the desktop.
    virtual Result<PhysicalPosition> cursorPosition() const {
        return std::unexpected(unsupported("cursor_position"));
    }

    // The user's standard folders, for hosts whose platform names them
    // itself; any thread. Default: nullopt, and the core uses the folders of
    // the freedesktop rules.
    virtual std::optional<StandardFolders> standardFolders() const { return std::nullopt; }

    // Runs the event loop on the calling thread (which becomes the UI thread).
    // `onReady` runs once on the first ready event; an error from it is fatal
    // and is returned. Otherwise returns the loop's exit code. When the loop
    // has ended the runtime is closed (see close()).
    virtual Result<int> run(std::function<Result<void>()> onReady) = 0;
    // Ends the event loop with an exit code; any thread. Work queued behind
    // the request does not run.
    virtual void exit(int code) = 0;

    // ---- the end (UI thread) --------------------------------------------------
    // Accepts no more work: post() and call() fail with "the event loop has
    // been closed" from now on, and work still queued is released without
    // running, so that a thread waiting in call() wakes with that error.
    // run() does this itself when its loop ends; a second call does nothing.
    virtual void close() = 0;
    // Destroys every window and its web view at once, after close(). Their
    // signal handlers are disconnected first: no window event reaches a
    // listener, and the web views let go of the handlers the core gave them.
    virtual void destroyWindows() = 0;

    // Runs `work` on the UI thread and waits for its value; from the UI thread
    // it runs in place.
    template <class F>
    auto call(F work) -> Result<std::invoke_result_t<F>>;
};

}  // namespace pelo::host

#include "host/seam/host_call.hpp"
