#include "host/win32/win32_api.hpp"

#include <commctrl.h>
#include <ole2.h>
#include <shobjidl.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "context/icon.hpp"
#include "context/window_settings.hpp"
#include "host/win32/win32_folders.hpp"
#include "host/win32/win32_host.hpp"
#include "host/win32/win32_menu.hpp"
#include "host/win32/win32_monitor.hpp"
#include "host/common/platform_forms.hpp"
#include "host/common/window_list.hpp"
#include "host/win32/win32_webview.hpp"
#include "host/win32/win32_webview_runtime.hpp"
#include "host/win32/win32_window.hpp"

namespace pelo::host::win32 {

PlatformForms platformForms() { return windowsPlatformForms(false); }

namespace {

// Messages of the event loop's hidden window.
constexpr UINT kRunPosted = WM_APP + 1;  // work posted by other threads is waiting
constexpr UINT kReady = WM_APP + 2;      // the loop's first ready event
constexpr UINT kWake = WM_APP + 3;       // look at the exit request
constexpr const wchar_t* kLoopClass = L"Pelo Event Loop";

struct Facts {
    bool darkModeAllowed = false;
    bool webRuntimeInstalled = false;
    bool oleReady = false;
};

class Win32Runtime final : public Runtime, public WindowTable {
public:
    Win32Runtime(Win32Options options, Facts facts)
        : options_(std::move(options)), facts_(facts), forms_(platformForms()) {
        uiThread_ = std::this_thread::get_id();
        Win32MenuHooks hooks;
        hooks.nativeWindow = [](Window& w) -> HWND { return static_cast<Win32WindowImpl&>(w).native(); };
        hooks.setMenuBar = [](Window& w, HMENU bar) { static_cast<Win32WindowImpl&>(w).setMenuBar(bar); };
        hooks.windows = [this] { return windows(); };
        hooks.quit = [this] { exit(0); };
        menus_ = createMenuHost(std::move(hooks));
    }

    ~Win32Runtime() override {
        closeQueue();
        // The bars first (a bar still in its window goes with the window),
        // then the windows, silently: no events, no table calls.
        menus_.reset();
        windows_.clear();
        graveyard_.clear();
        if (taskbar_) taskbar_->Release();
        if (loop_) DestroyWindow(loop_);
        if (facts_.oleReady) OleUninitialize();
    }

    Result<void> start() {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = loopProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kLoopClass;
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return std::unexpected(lastError("failed to register the event loop's window class"));
        // A hidden top-level window rather than a message-only one: it also
        // hears the end of the session when no window is open.
        loop_ = CreateWindowExW(WS_EX_TOOLWINDOW, kLoopClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleW(nullptr), this);
        if (!loop_) return std::unexpected(lastError("failed to create the event loop's window"));
        return {};
    }

    const PlatformForms& platform() const override { return forms_; }

    Result<void> post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        if (closed_) return fail("the event loop has been closed");
        queue_.push_back(std::move(work));
        if (!signalled_) {
            if (!PostMessageW(loop_, kRunPosted, 0, 0)) {
                queue_.pop_back();
                return std::unexpected(lastError("failed to post to the event loop"));
            }
            signalled_ = true;
        }
        return {};
    }

    bool onUiThread() const override { return std::this_thread::get_id() == uiThread_; }

    Result<Window*> createWindow(const context::WindowSettings& settings, const context::Icon& defaultIcon,
                                 WebViewSetup webview) override {
        auto created = windows_.create(
            settings.label, [&] { return Win32WindowImpl::create(*this, settings, defaultIcon, std::move(webview)); },
            menus_.get());
        // Closed by the user while its web view was being made: the request
        // is served now that the window is in the table.
        if (created && (*created)->closeRequestedWhileCreating())
            (void)post([this, label = settings.label] {
                if (Window* w = windows_.find(label)) w->close();
            });
        return created;
    }

    Window* findWindow(const std::string& label) override { return windows_.find(label); }

    std::vector<Window*> windows() override { return windows_.all(); }

    MenuHost* menus() override { return menus_.get(); }

    Result<std::vector<Monitor>> availableMonitors() const override { return monitorRecords(); }

    Result<std::optional<Monitor>> primaryMonitor() const override {
        return monitorRecord(win32::primaryMonitor());
    }

    Result<std::optional<Monitor>> monitorFromPoint(double x, double y) const override {
        const POINT p{static_cast<LONG>(x), static_cast<LONG>(y)};
        HMONITOR monitor = MonitorFromPoint(p, MONITOR_DEFAULTTONULL);
        if (!monitor) return std::optional<Monitor>{};
        return monitorRecord(monitor);
    }

    Result<PhysicalPosition> cursorPosition() const override { return win32::cursorPosition(); }

    std::optional<StandardFolders> standardFolders() const override { return knownFolders(); }

    Result<int> run(std::function<Result<void>()> onReady) override {
        if (!onUiThread()) return fail("the event loop must run on the thread that made the runtime");
        onReady_ = std::move(onReady);
        if (!PostMessageW(loop_, kReady, 0, 0)) return std::unexpected(lastError("failed to start the event loop"));
        MSG msg{};
        while (!exitRequested_) {
            const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got == 0) {  // the system's quit message
                exitCode_ = 0;
                break;
            }
            if (got == -1) break;
            if (!(menus_ && menus_->translateAccelerator(msg))) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            graveyard_.clear();
        }
        closeQueue();
        if (!setup_) return std::unexpected(setup_.error());
        return exitCode_.load();
    }

    void exit(int code) override {
        exitCode_ = code;
        exitRequested_ = true;
        // Wakes the loop when it waits for a message.
        if (loop_) PostMessageW(loop_, kWake, 0, 0);
    }

    void close() override { closeQueue(); }

    void destroyWindows() override {
        // Taken out of the table first, so that nothing met while they go
        // finds them; each bar leaves its window before the window goes
        // (silently: no events, no table calls).
        auto windows = windows_.takeAll();
        for (auto& w : windows)
            if (menus_) menus_->windowDestroyed(*w);
        windows.clear();
        graveyard_.clear();
    }

    // WindowTable
    void windowDestroyed(Win32WindowImpl* window) override {
        if (menus_) menus_->windowDestroyed(*window);
        // Not in the table (a window whose creation failed): nothing more.
        std::shared_ptr<Win32WindowImpl> record = windows_.take(window);
        if (!record) return;
        // The record goes once its window procedure has returned.
        graveyard_.push_back(std::move(record));
        if (windows_.empty()) exit(0);  // the last window is gone
    }

    void sessionEnding() override {
        // Windows ends the session: the loop ends now; the open windows go
        // with the runtime, without close requests or destroyed events.
        sessionEnded_ = true;
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        exit(0);
    }

    bool sessionEnded() const override { return sessionEnded_; }
    bool darkModeAllowed() const override { return facts_.darkModeAllowed; }
    bool webRuntimeInstalled() const override { return facts_.webRuntimeInstalled; }
    Win32MenuHost* menuHost() override { return menus_.get(); }

    Result<std::unique_ptr<WebView>> createWebView(Win32WindowImpl& window, const context::WindowSettings& settings,
                                                   WebViewSetup setup) override {
        if (options_.webviews) return options_.webviews(window, settings, std::move(setup));
        return win32::createWebView(*this, window, settings, std::move(setup), options_.identifier);
    }

    ITaskbarList3* taskbar() override {
        if (taskbarTried_) return taskbar_;
        taskbarTried_ = true;
        ITaskbarList3* list = nullptr;
        if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                       reinterpret_cast<void**>(&list))) &&
            list) {
            if (SUCCEEDED(list->HrInit())) taskbar_ = list;
            else list->Release();
        }
        return taskbar_;
    }

private:
    static LRESULT CALLBACK loopProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32Runtime*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self) {
            switch (message) {
                case kRunPosted: self->runPosted(); return 0;
                case kReady: self->ready(); return 0;
                case kWake: return 0;
                case WM_ENDSESSION:
                    if (wParam) self->sessionEnding();
                    return 0;
                case WM_NCDESTROY: SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0); break;
                default: break;
            }
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    void runPosted() {
        {
            std::lock_guard lock(mutex_);
            signalled_ = false;
        }
        // One piece at a time: work may run a nested message loop (a dialog,
        // a context menu) that serves the rest of the queue meanwhile.
        while (!exitRequested_) {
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

    void ready() {
        if (!onReady_) return;
        auto onReady = std::move(onReady_);
        onReady_ = nullptr;
        setup_ = onReady();
        if (!setup_) exit(101);
    }

    // No more work is taken; what is queued is dropped (a caller waiting for
    // it learns that the loop has ended).
    void closeQueue() {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            dropped.swap(queue_);
        }
    }

    Win32Options options_;
    Facts facts_;
    PlatformForms forms_;
    std::thread::id uiThread_;
    HWND loop_ = nullptr;

    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    bool closed_ = false;
    bool signalled_ = false;

    std::atomic<bool> exitRequested_{false};
    std::atomic<int> exitCode_{0};
    std::atomic<bool> sessionEnded_{false};
    std::function<Result<void>()> onReady_;
    Result<void> setup_{};

    WindowList<Win32WindowImpl> windows_;
    std::vector<std::shared_ptr<Win32WindowImpl>> graveyard_;
    std::unique_ptr<Win32MenuHost> menus_;
    ITaskbarList3* taskbar_ = nullptr;
    bool taskbarTried_ = false;
};

}  // namespace

Result<std::unique_ptr<Runtime>> createRuntime(Win32Options options) {
    // Process set-up, once: DPI awareness and dark mode before any window.
    enableDpiAwareness();
    Facts facts;
    facts.darkModeAllowed = allowDarkMode();
    // The UI thread is a single-threaded COM apartment (drag and drop, the
    // taskbar, the web engine).
    facts.oleReady = SUCCEEDED(OleInitialize(nullptr));
    // The common controls of the manifest (version 6: the task dialog).
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);
    facts.webRuntimeInstalled = webRuntimeInstalled();

    auto runtime = std::make_unique<Win32Runtime>(std::move(options), facts);
    if (auto started = runtime->start(); !started) return std::unexpected(started.error());
    return std::unique_ptr<Runtime>(std::move(runtime));
}

}  // namespace pelo::host::win32
