#pragma once
// Win32 top-level windows (UI thread only).
//
// The process is per-monitor DPI aware: every size and position Windows
// reports is in physical pixels, as the seam speaks them. A window's scale
// factor is its monitor's DPI divided by 96.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "context/color.hpp"
#include "host/common/focus_tracker.hpp"
#include "host/seam/host.hpp"
#include "host/win32/win32_api.hpp"

#include <shobjidl.h>

namespace pelo::context {
struct WindowSettings;
struct Icon;
struct WindowEffectsConfig;
}  // namespace pelo::context

namespace pelo::host::win32 {

class Win32WindowImpl;
class Win32MenuHost;

// What a window needs from the runtime that owns it.
class WindowTable {
public:
    virtual ~WindowTable() = default;
    // The native window is gone; the runtime drops the window's record.
    virtual void windowDestroyed(Win32WindowImpl* window) = 0;
    // Windows ends the session: the loop ends now, without window events.
    virtual void sessionEnding() = 0;
    virtual bool sessionEnded() const = 0;
    virtual bool darkModeAllowed() const = 0;
    // Whether the web engine's runtime was found when the runtime started.
    virtual bool webRuntimeInstalled() const = 0;
    virtual Win32MenuHost* menuHost() = 0;
    // The content web view of a new window.
    virtual Result<std::unique_ptr<WebView>> createWebView(Win32WindowImpl& window,
                                                           const context::WindowSettings& settings,
                                                           WebViewSetup setup) = 0;
    // The taskbar button interface (ITaskbarList3), nullptr where missing.
    virtual ITaskbarList3* taskbar() = 0;
};

// The system cursor of a cursor shape.
HCURSOR cursorHandle(CursorIcon icon);

// The window class every window of this host registers, unless its settings
// name another.
inline constexpr const wchar_t* kDefaultWindowClass = L"Window Class";

class Win32WindowImpl final : public Window {
public:
    static Result<std::shared_ptr<Win32WindowImpl>> create(WindowTable& table, const context::WindowSettings& settings,
                                                           const context::Icon& defaultIcon, WebViewSetup setup);
    ~Win32WindowImpl() override;

    const std::string& label() const override { return label_; }
    // Nothing once the page or a command closed it: the window stays.
    WebView* webview() override { return webviewOpen_ ? webview_.get() : nullptr; }
    double scaleFactor() const override;
    PhysicalSize innerSize() const override;
    PhysicalSize outerSize() const override;
    PhysicalPosition innerPosition() const override;
    PhysicalPosition outerPosition() const override;
    std::string title() const override;
    std::uint64_t addListener(WindowEventListener listener) override;
    void close() override;
    void destroy() override;

    // ---- queries ----
    Result<bool> isFullscreen() const override;
    Result<bool> isMinimized() const override;
    Result<bool> isMaximized() const override;
    Result<bool> isFocused() const override;
    Result<bool> isDecorated() const override;
    Result<bool> isResizable() const override;
    Result<bool> isMaximizable() const override;
    Result<bool> isMinimizable() const override;
    Result<bool> isClosable() const override;
    Result<bool> isVisible() const override;
    Result<bool> isEnabled() const override;
    Result<bool> isAlwaysOnTop() const override;
    Result<Theme> theme() const override;
    Result<std::optional<Monitor>> currentMonitor() const override;
    Result<SizeConstraints> sizeConstraints() const override;

    // ---- actions ----
    Result<void> maximize() override;
    Result<void> unmaximize() override;
    Result<void> minimize() override;
    Result<void> unminimize() override;
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> setFocus() override;
    Result<void> startDragging() override;
    Result<void> startResizeDragging(ResizeDirection direction) override;

    // ---- setters ----
    Result<void> setTitle(const std::string& title) override;
    Result<void> setResizable(bool on) override;
    Result<void> setMaximizable(bool on) override;
    Result<void> setMinimizable(bool on) override;
    Result<void> setClosable(bool on) override;
    Result<void> setEnabled(bool on) override;
    Result<void> setDecorations(bool on) override;
    Result<void> setShadow(bool on) override;
    Result<void> setAlwaysOnTop(bool on) override;
    Result<void> setAlwaysOnBottom(bool on) override;
    Result<void> setContentProtected(bool on) override;
    Result<void> setFullscreen(bool on) override;
    Result<void> setFocusable(bool on) override;
    Result<void> setSkipTaskbar(bool on) override;
    Result<void> setCursorGrab(bool on) override;
    Result<void> setCursorVisible(bool on) override;
    Result<void> setIgnoreCursorEvents(bool on) override;
    Result<void> setCursorIcon(CursorIcon icon) override;
    Result<void> setCursorPosition(PhysicalPosition at) override;
    Result<void> setSize(PhysicalSize size) override;
    Result<void> setSizeConstraints(const SizeConstraints& limits) override;
    Result<void> setPosition(PhysicalPosition at) override;
    Result<void> center() override;
    Result<void> setBackgroundColor(const context::Color* color) override;
    Result<void> setTheme(std::optional<Theme> theme) override;
    Result<void> setEffects(const context::WindowEffectsConfig* effects) override;
    Result<void> requestUserAttention(std::optional<UserAttentionType> type) override;
    Result<void> setProgressBar(const ProgressBarState& state) override;
    Result<void> setIcon(const context::Icon& icon) override;
    Result<void> setOverlayIcon(const context::Icon* icon) override;

    HWND native() const { return hwnd_; }
    // The menu bar shown in the window (nullptr: none). The bar is part of
    // the window's frame: the client area shrinks by its height.
    void setMenuBar(HMENU bar);
    // A web view of the window gained or lost the keyboard focus.
    void webviewFocusChanged(const std::string& webviewLabel, bool gained);
    // A key-down for the menu accelerators of this window (the web view
    // hands on keys that never reach the message loop). True when a menu
    // item took it.
    bool translateAccelerator(MSG& message);
    // The user asked to close the window while its web view was being made;
    // the runtime acts on it once the window is in its table.
    bool closeRequestedWhileCreating() const { return closeWhileCreating_; }
    // Called with the window's theme whenever it is applied again (the
    // desktop's theme changed, or a command forced or released one).
    void setThemeFollower(std::function<void(Theme)> follower) { themeFollower_ = std::move(follower); }
    void emit(const WindowEvent& event);

private:
    // Client-area limits in logical pixels (they follow the scale factor).
    struct LogicalLimits {
        std::optional<double> minWidth, minHeight, maxWidth, maxHeight;
    };
    // What a full-screen window gives up, to get it back.
    struct Restore {
        LONG_PTR style = 0, exStyle = 0;
        WINDOWPLACEMENT placement{};
    };

    Win32WindowImpl(WindowTable& table, std::string label) : table_(table), label_(std::move(label)) {}
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    Result<void> requireWindow() const;
    DWORD style() const { return static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)); }
    DWORD exStyle() const { return static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)); }
    // The outer size of a client area of `inner` physical pixels.
    SIZE outerFor(PhysicalSize inner) const;
    void setStyleBit(DWORD bit, bool on);
    void setExStyleBit(DWORD bit, bool on);
    void frameChanged();
    void applyClosable();
    void applyCursorClip();
    void applySkipTaskbar();
    Theme currentTheme() const { return forcedTheme_.value_or(followedTheme_); }
    Theme desktopTheme() const;
    void applyTheme();
    void desktopThemeChanged();
    void onDestroyed();
    // The content web view is gone (its page or a command closed it).
    void webviewClosed(const std::string& webviewLabel);

    WindowTable& table_;
    std::string label_;
    HWND hwnd_ = nullptr;
    std::unique_ptr<WebView> webview_;
    std::map<std::uint64_t, WindowEventListener> listeners_;
    std::uint64_t nextListener_ = 1;
    FocusTracker focus_;
    PhysicalSize lastSize_{};
    PhysicalPosition lastPosition_{};
    bool destroyed_ = false;
    bool webviewOpen_ = false;
    bool creating_ = false;  // the web view is being made; a close request waits
    bool closeWhileCreating_ = false;

    bool resizable_ = true;
    bool maximizable_ = true;
    bool minimizable_ = true;
    bool closable_ = true;
    bool decorations_ = true;
    bool alwaysOnBottom_ = false;
    bool skipTaskbar_ = false;
    bool shadow_ = true;
    bool pendingMaximize_ = false;  // maximised while hidden: shown maximised
    LogicalLimits limits_;
    std::optional<Restore> fullscreen_;

    std::optional<Theme> forcedTheme_;
    std::function<void(Theme)> themeFollower_;
    Theme followedTheme_ = Theme::Light;

    bool cursorVisible_ = true;
    bool cursorGrab_ = false;
    CursorIcon cursorIcon_ = CursorIcon::Default;
    std::optional<context::Color> background_;
    HICON icon_ = nullptr;
    HICON smallIcon_ = nullptr;
    HICON overlay_ = nullptr;
    HMENU menuBar_ = nullptr;
};

}  // namespace pelo::host::win32
