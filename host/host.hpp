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
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace pelo::context {
struct WindowSettings;
struct Icon;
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
// posting document as the host knows it.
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

// What the core hands a host to build the web view of a window.
struct WebViewSetup {
    std::vector<UserScript> scripts;                             // after the host-channel bootstrap
    std::vector<std::pair<std::string, SchemeHandler>> schemes;  // e.g. {"ipc", ...}, {"mirel", ...}
    MessageHandler onMessage;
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

    // Runs the event loop on the calling thread (which becomes the UI thread).
    // `onReady` runs once on the first ready event; an error from it is fatal
    // and is returned. Otherwise returns the loop's exit code.
    virtual Result<int> run(std::function<Result<void>()> onReady) = 0;
    // Ends the event loop with an exit code; any thread.
    virtual void exit(int code) = 0;

    // Runs `work` on the UI thread and waits for its value; from the UI thread
    // it runs in place.
    template <class F>
    auto call(F work) -> Result<std::invoke_result_t<F>>;
};

}  // namespace pelo::host

#include "host/host_call.hpp"
