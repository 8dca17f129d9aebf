/*
 * Creates a top-level Win32 window from a settings record, gives it a web view and turns its
 * native messages into WindowEvents. create() fills the object first, then makes the native window
 * hidden, applies theme and flags, and asks the WindowTable for the web view last. Native messages
 * enter through windowProc, which finds the object in the window's user data and passes them to
 * handle(); that updates the stored state and calls emit(). close() asks the listeners before it
 * destroys, destroy() does not ask. Both end in WM_DESTROY, where onDestroyed() releases the web
 * view, emits Destroyed and tells the table.
 */
#include "host/win32/win32_window.hpp"

#include <dwmapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "context/icon.hpp"
#include "context/window_settings.hpp"
#include "host/common/placement.hpp"
#include "host/common/theme_choice.hpp"
#include "host/win32/win32_menu.hpp"
#include "host/win32/win32_monitor.hpp"

namespace pelo::host::win32 {

namespace {

// Anything other than Dark, including a value added later, becomes Light.
Theme hostTheme(context::Theme theme) { return theme == context::Theme::Dark ? Theme::Dark : Theme::Light; }

// Halves round away from zero: 0.5 gives 1 and -2.5 gives -3.
LONG roundToLong(double value) { return static_cast<LONG>(std::lround(value)); }

// Registers a window class once per name; a second registration of the
// same name is no error when it has the same procedure. A class of that name
// with another procedure (the event loop's, the web view host's, one of other
// code) would make windows this procedure never sees: refused.
Result<void> registerClass(const std::wstring& name, WNDPROC procedure) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name.c_str();
    // No icon, no cursor, no background brush: the content paints the
    // client area, and the window sets its cursor itself.
    if (RegisterClassExW(&wc)) return {};
    if (GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return std::unexpected(lastError("failed to register the window class"));
    // The name is taken, so the procedure decides: the same one means an earlier window registered
    // the class, which can be shared.
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (!GetClassInfoExW(wc.hInstance, name.c_str(), &existing) || existing.lpfnWndProc != procedure)
        return fail("failed to create window");
    return {};
}

// The styles a settings record asks for.
std::pair<DWORD, DWORD> stylesFor(const context::WindowSettings& s) {
    // WS_CAPTION is set even for a window without decorations; its frame is taken away in
    // WM_NCCALCSIZE instead. WS_VISIBLE is left out, so the window stays hidden until create() has
    // applied the theme and the flags.
    DWORD style = WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU;
    if (s.resizable) style |= WS_SIZEBOX;
    if (s.minimizable) style |= WS_MINIMIZEBOX;
    if (s.maximizable) style |= WS_MAXIMIZEBOX;
    DWORD ex = WS_EX_WINDOWEDGE | WS_EX_ACCEPTFILES;
    if (!s.skipTaskbar) ex |= WS_EX_APPWINDOW;
    if (s.alwaysOnTop) ex |= WS_EX_TOPMOST;
    if (!s.focusable) ex |= WS_EX_NOACTIVATE;
    return {style, ex};
}

// Input for placeWindow in physical pixels of one monitor. The frame is measured by growing an
// empty client rectangle: a result of {-8, -31, 8, 8} gives a frame width of 16 and a top of 31.
PlacementInput placementInput(const context::WindowSettings& s, HMONITOR monitor, UINT dpi) {
    PlacementInput in = placementRequest(s);
    in.workArea = workAreaOf(monitor);
    in.scale = scaleOf(dpi);
    // The frame of an overlapped window with a title bar and no menu.
    const RECT frame = adjustForDpi(RECT{0, 0, 0, 0}, WS_OVERLAPPEDWINDOW, 0, dpi);
    in.frameWidth = frame.right - frame.left;
    in.frameTop = -frame.top;
    return in;
}

// The system assigns this message number at run time, so it cannot be a case label; handle()
// compares it in its default branch.
const UINT kTaskbarButtonCreated = RegisterWindowMessageW(L"TaskbarButtonCreated");

}  // namespace

// ---- creation ------------------------------------------------------------------

Result<std::shared_ptr<Win32WindowImpl>> Win32WindowImpl::create(WindowTable& table,
                                                                 const context::WindowSettings& settings,
                                                                 const context::Icon& defaultIcon, WebViewSetup setup) {
    // From here on a failed return drops the object, and its destructor takes down a native window
    // that still exists.
    std::shared_ptr<Win32WindowImpl> self(new Win32WindowImpl(table, settings.label));

    // 1. Placement: the monitor holding the requested position, else the
    // primary one; centring and overflow work in its physical pixels.
    const bool hasPosition = settings.x && settings.y;
    // Null when the position lies on no monitor. The scale then comes from the primary monitor,
    // and the centring and overflow step below is skipped.
    HMONITOR monitor = hasPosition
                           ? MonitorFromPoint(POINT{roundToLong(*settings.x), roundToLong(*settings.y)},
                                              MONITOR_DEFAULTTONULL)
                           : primaryMonitor();
    const UINT dpi = dpiForMonitor(monitor ? monitor : primaryMonitor());
    const double scale = scaleOf(dpi);
    // Settings are in logical units: a width of 800 at scale 1.5 becomes 1200 pixels. At least one
    // pixel remains, so that a zero or tiny size still gives a valid window.
    PhysicalSize inner{static_cast<std::uint32_t>(std::max(1L, roundToLong(settings.width * scale))),
                       static_cast<std::uint32_t>(std::max(1L, roundToLong(settings.height * scale)))};
    std::optional<POINT> position;
    // Scaled like the size: x = 100 at scale 1.5 becomes 150. Without a position the system
    // chooses one through CW_USEDEFAULT, unless placeWindow supplies it.
    if (hasPosition) position = POINT{roundToLong(*settings.x * scale), roundToLong(*settings.y * scale)};
    if ((settings.center || settings.preventOverflow) && monitor) {
        const Placement placed = placeWindow(placementInput(settings, monitor, dpi));
        inner = placed.inner;
        if (placed.outer) position = POINT{placed.outer->x, placed.outer->y};
    }

    // 2. The window class.
    const std::wstring className = settings.windowClassname ? wide(*settings.windowClassname) : kDefaultWindowClass;
    // An empty name from the settings is refused here, before anything is registered.
    if (className.empty()) return fail("failed to create window");
    if (auto registered = registerClass(className, windowProc); !registered) return std::unexpected(registered.error());

    // 3, 4. Styles and the outer size for them.
    auto [style, ex] = stylesFor(settings);
    // These fields must be set before CreateWindowExW, which already sends messages to handle()
    // while it runs; WM_NCCALCSIZE, for one, reads decorations_.
    self->resizable_ = settings.resizable;
    self->maximizable_ = settings.maximizable;
    self->minimizable_ = settings.minimizable;
    self->closable_ = settings.closable;
    self->decorations_ = settings.decorations;
    self->alwaysOnBottom_ = settings.alwaysOnBottom;
    self->skipTaskbar_ = settings.skipTaskbar;
    self->shadow_ = settings.shadow;
    self->background_ = settings.backgroundColor;
    // Kept in logical units and scaled at each WM_GETMINMAXINFO, so the limits stay right when the
    // window moves to a monitor with another scale.
    self->limits_ = {settings.minWidth, settings.minHeight, settings.maxWidth, settings.maxHeight};
    SIZE outer{static_cast<LONG>(inner.width), static_cast<LONG>(inner.height)};
    // Without decorations the client area is the whole window, so the inner size is already the
    // outer one.
    if (settings.decorations) {
        const RECT r = adjustForDpi(RECT{0, 0, outer.cx, outer.cy}, style, ex, dpi);
        outer = {r.right - r.left, r.bottom - r.top};
    }

    // 5. The native window, hidden.
    const std::wstring title = wide(settings.title);
    // The object travels as the creation parameter. windowProc stores the handle in hwnd_ at
    // WM_NCCREATE, so the calls on self below find it set.
    HWND hwnd = CreateWindowExW(ex, className.c_str(), title.c_str(), style,
                                position ? position->x : CW_USEDEFAULT, position ? position->y : CW_USEDEFAULT,
                                outer.cx, outer.cy, nullptr, nullptr, GetModuleHandleW(nullptr), self.get());
    if (!hwnd) return fail("failed to create window");
    if ((GetSystemMetrics(SM_DIGITIZER) & NID_READY) != 0) RegisterTouchWindow(hwnd, 0);
    if (settings.transparent) {
        // Blur-behind with an empty region: the background is composed
        // transparently, nothing is blurred.
        DWM_BLURBEHIND blur{};
        blur.dwFlags = DWM_BB_ENABLE | DWM_BB_BLURREGION;
        blur.fEnable = TRUE;
        blur.hRgnBlur = CreateRectRgn(0, 0, -1, -1);
        DwmEnableBlurBehindWindow(hwnd, &blur);
        // The region still belongs to the caller after the DWM call.
        if (blur.hRgnBlur) DeleteObject(blur.hRgnBlur);
    }

    // 6. Theme: forced by the record, or the desktop's, followed from then on.
    if (settings.theme) self->forcedTheme_ = hostTheme(*settings.theme);
    // The desktop's theme is recorded even when one is forced, and before applyTheme(), which
    // reads the current theme.
    self->followedTheme_ = self->desktopTheme();
    self->applyTheme();

    // 7. The window flags.
    self->applyClosable();
    // Results are dropped on purpose from here: a flag the system refuses does not make the
    // creation fail.
    if (settings.contentProtected) (void)self->setContentProtected(true);
    if (!settings.shadow && !settings.decorations) (void)self->setShadow(false);
    if (settings.windowEffects) (void)self->setEffects(&*settings.windowEffects);
    if (settings.fullscreen) (void)self->setFullscreen(true);
    if (settings.visible) {
        // Fullscreen wins over maximised, since showing the window maximised would replace the
        // size that setFullscreen has just given it.
        if (settings.maximized && !settings.fullscreen) ShowWindow(hwnd, SW_SHOWMAXIMIZED);
        else ShowWindow(hwnd, settings.focus ? SW_SHOW : SW_SHOWNOACTIVATE);
        if (settings.focus) SetForegroundWindow(hwnd);
    } else {
        // SW_SHOWMAXIMIZED would also show the window, so a hidden one only remembers the wish.
        self->pendingMaximize_ = settings.maximized;
    }
    if (settings.alwaysOnBottom)
        SetWindowPos(hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (settings.skipTaskbar) self->applySkipTaskbar();

    // 8. Icon.
    (void)self->setIcon(defaultIcon);

    // 9. Repaint, then the web view; without it the window goes again.
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
    // Starting values for the comparison in WM_SIZE and WM_MOVE: a message that repeats this
    // geometry emits no event.
    self->lastSize_ = self->innerSize();
    self->lastPosition_ = self->outerPosition();
    // The window hears of its web view's end first (it stops offering it,
    // and the focus it held goes with it).
    setup.onClosed = [weak = std::weak_ptr<Win32WindowImpl>(self),
                      onClosed = std::move(setup.onClosed)](const std::string& webviewLabel) {
        // Held weakly, so the callback does not keep the window alive and does nothing to it once
        // it is gone. The caller's own callback still runs in that case.
        if (auto window = weak.lock()) window->webviewClosed(webviewLabel);
        if (onClosed) onClosed(webviewLabel);
    };
    // Making the web view serves window messages meanwhile: a close request
    // then waits for the window to be in the table.
    self->creating_ = true;
    auto webview = table.createWebView(*self, settings, std::move(setup));
    self->creating_ = false;
    if (!webview) {
        // Runs the normal end of a window: WM_DESTROY arrives before this call returns, so
        // listeners and the table hear of it.
        self->destroy();
        return std::unexpected(webview.error());
    }
    self->webview_ = std::move(*webview);
    self->webviewOpen_ = true;
    // The window may have been destroyed while messages were served above. Dropping self then also
    // releases the web view just stored.
    if (self->destroyed_) return fail("failed to create window");
    return self;
}

// The web view goes first, while its parent window still exists. Setting destroyed_ before
// DestroyWindow makes onDestroyed() return at once, and the icons are freed only when no window
// shows them any more.
Win32WindowImpl::~Win32WindowImpl() {
    webview_.reset();
    if (hwnd_ && !destroyed_) {
        // Gone with its owner (the runtime ending): no events, no table calls.
        destroyed_ = true;
        DestroyWindow(hwnd_);
    }
    if (icon_) DestroyIcon(icon_);
    if (smallIcon_) DestroyIcon(smallIcon_);
    if (overlay_) DestroyIcon(overlay_);
}

// ---- geometry --------------------------------------------------------------------

double Win32WindowImpl::scaleFactor() const { return scaleOf(hwnd_ ? dpiForWindow(hwnd_) : dpiForMonitor(primaryMonitor())); }

// A client rectangle starts at 0,0, so its right and bottom are the width and height. Without a
// window, or if the call fails, the size is zero.
PhysicalSize Win32WindowImpl::innerSize() const {
    RECT r{};
    if (!hwnd_ || !GetClientRect(hwnd_, &r)) return {};
    return {static_cast<std::uint32_t>(std::max<LONG>(0, r.right)), static_cast<std::uint32_t>(std::max<LONG>(0, r.bottom))};
}

PhysicalSize Win32WindowImpl::outerSize() const {
    RECT r{};
    if (!hwnd_ || !GetWindowRect(hwnd_, &r)) return {};
    return {static_cast<std::uint32_t>(std::max<LONG>(0, r.right - r.left)),
            static_cast<std::uint32_t>(std::max<LONG>(0, r.bottom - r.top))};
}

// The client area's origin, 0,0, converted to screen coordinates.
PhysicalPosition Win32WindowImpl::innerPosition() const {
    POINT p{0, 0};
    if (!hwnd_ || !ClientToScreen(hwnd_, &p)) return {};
    return {p.x, p.y};
}

PhysicalPosition Win32WindowImpl::outerPosition() const {
    RECT r{};
    if (!hwnd_ || !GetWindowRect(hwnd_, &r)) return {};
    return {r.left, r.top};
}

// The reported length leaves out the terminator, so the buffer has one more character: "abc" needs
// four and is cut back to the three copied. The text may have changed between the two calls, hence
// the resize to what was really copied.
std::string Win32WindowImpl::title() const {
    if (!hwnd_) return {};
    const int length = GetWindowTextLengthW(hwnd_);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(hwnd_, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(0, copied)));
    return narrow(text);
}

// Outer size for a wanted client size, with the current styles, scale and menu bar. If the frame
// grows 800 x 600 to {-8, -31, 808, 608}, the result is 816 x 639. An undecorated or fullscreen
// window has no frame to add.
SIZE Win32WindowImpl::outerFor(PhysicalSize inner) const {
    SIZE out{static_cast<LONG>(inner.width), static_cast<LONG>(inner.height)};
    if (!hwnd_ || !decorations_ || fullscreen_) return out;
    const RECT r = adjustForDpi(RECT{0, 0, out.cx, out.cy}, style(), exStyle(), dpiForWindow(hwnd_), menuBar_ != nullptr);
    return {r.right - r.left, r.bottom - r.top};
}

// Writes only a real change. The system caches the frame, so a style that alters it shows only
// after frameChanged().
void Win32WindowImpl::setStyleBit(DWORD bit, bool on) {
    if (!hwnd_) return;
    const DWORD current = style();
    const DWORD next = on ? current | bit : current & ~bit;
    if (next != current) SetWindowLongPtrW(hwnd_, GWL_STYLE, static_cast<LONG_PTR>(next));
}

void Win32WindowImpl::setExStyleBit(DWORD bit, bool on) {
    if (!hwnd_) return;
    const DWORD current = exStyle();
    const DWORD next = on ? current | bit : current & ~bit;
    if (next != current) SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, static_cast<LONG_PTR>(next));
}

// Moves, resizes and activates nothing; the call only makes the system compute the frame again
// through WM_NCCALCSIZE.
void Win32WindowImpl::frameChanged() {
    if (hwnd_)
        SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Greying the system menu's item also disables the close button in the title bar. WM_SYSCOMMAND
// refuses the command as well.
void Win32WindowImpl::applyClosable() {
    if (!hwnd_) return;
    if (HMENU system = GetSystemMenu(hwnd_, FALSE))
        EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | (closable_ ? MF_ENABLED : MF_GRAYED));
}

// The clip is a fixed rectangle in screen coordinates, so it is set again after each move, resize
// and activation. A window that is not active releases it, so the cursor is not held while the
// user works elsewhere.
void Win32WindowImpl::applyCursorClip() {
    if (!hwnd_ || !cursorGrab_) return;
    if (GetActiveWindow() != hwnd_) {
        ClipCursor(nullptr);
        return;
    }
    RECT r{};
    GetClientRect(hwnd_, &r);
    // Two points, the rectangle's opposite corners, are converted from client to screen
    // coordinates.
    MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&r), 2);
    ClipCursor(&r);
}

void Win32WindowImpl::applySkipTaskbar() {
    if (!hwnd_) return;
    ITaskbarList3* taskbar = table_.taskbar();
    if (!taskbar) return;
    // A hidden window gets no button back here, since AddTab would show one for a window the user
    // cannot see.
    if (skipTaskbar_) taskbar->DeleteTab(hwnd_);
    else if (IsWindowVisible(hwnd_)) taskbar->AddTab(hwnd_);
}

// ---- theme -----------------------------------------------------------------------

Theme Win32WindowImpl::desktopTheme() const {
    return windowsDesktopTheme(appsUseLightTheme(), table_.darkModeAllowed(), highContrastOn());
}

// The follower is told even when there is no native window left to recolour.
void Win32WindowImpl::applyTheme() {
    if (hwnd_) setDarkTitleBar(hwnd_, currentTheme() == Theme::Dark, table_.darkModeAllowed());
    if (themeFollower_) themeFollower_(currentTheme());
}

void Win32WindowImpl::desktopThemeChanged() {
    const Theme desktop = desktopTheme();
    // Worked out before followedTheme_ is overwritten, because the comparison needs the theme
    // shown until now. The new desktop theme is stored even if nothing visible changes.
    const auto change = desktopThemeChange(forcedTheme_, currentTheme(), desktop);
    followedTheme_ = desktop;
    if (!change) return;
    applyTheme();
    WindowEvent e{WindowEvent::Kind::ThemeChanged};
    e.theme = *change;
    emit(e);
}

// ---- menu bar ----------------------------------------------------------------------

void Win32WindowImpl::setMenuBar(HMENU bar) {
    if (!hwnd_ || bar == menuBar_) return;
    // Stored before SetMenu, which changes the frame and can send messages at once; outerFor()
    // must already count the bar then.
    menuBar_ = bar;
    SetMenu(hwnd_, bar);
    DrawMenuBar(hwnd_);
}

// ---- events ------------------------------------------------------------------------

std::uint64_t Win32WindowImpl::addListener(WindowEventListener listener) {
    // Ids count up, so a new listener does not replace an earlier one.
    std::uint64_t id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void Win32WindowImpl::emit(const WindowEvent& event) {
    // Once the session has ended, listeners hear nothing more.
    if (table_.sessionEnded()) return;
    // A listener may add listeners; iterate over a copy.
    auto listeners = listeners_;
    for (auto& [_, listener] : listeners) listener(event);
}

void Win32WindowImpl::webviewFocusChanged(const std::string& webviewLabel, bool gained) {
    // An event goes out only if the tracker reports a change.
    const bool changed = gained ? focus_.gained(webviewLabel) : focus_.lost(webviewLabel);
    if (!changed) return;
    WindowEvent e{WindowEvent::Kind::Focused};
    e.focused = gained;
    emit(e);
}

void Win32WindowImpl::webviewClosed(const std::string& webviewLabel) {
    // onDestroyed() sets destroyed_ before it releases the web view, so a closing report during
    // that release stops here.
    if (destroyed_) return;
    webviewOpen_ = false;
    // The keyboard focus it held is the window's own now, silently (the
    // window itself was not left); from now on the window's activation is
    // its focus.
    if (focus_.lost(webviewLabel)) focus_.gained(label_);
}

bool Win32WindowImpl::translateAccelerator(MSG& message) {
    Win32MenuHost* menus = table_.menuHost();
    return menus && menus->translateAccelerator(message);
}

void Win32WindowImpl::close() {
    if (!hwnd_ || destroyed_) return;
    // A listener may destroy the window while it is being asked; destroy() checks again and then
    // does nothing.
    if (closeRequestAllowed([this](const WindowEvent& event) { emit(event); })) destroy();
}

void Win32WindowImpl::destroy() {
    if (!hwnd_ || destroyed_) return;
    DestroyWindow(hwnd_);
}

// destroyed_ is set first, so a nested call from a listener or the web view ends at the check
// above. The web view is released while the native window still exists, and the table is told
// last, after the listeners.
void Win32WindowImpl::onDestroyed() {
    if (destroyed_) return;
    destroyed_ = true;
    if (cursorGrab_) ClipCursor(nullptr);
    webview_.reset();
    emit(WindowEvent{WindowEvent::Kind::Destroyed});
    table_.windowDestroyed(this);
}

LRESULT CALLBACK Win32WindowImpl::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages sent before this one, such as the first WM_GETMINMAXINFO, find no object and get
    // the default handling.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<Win32WindowImpl*>(create->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // The frame follows the monitor's scale (per-monitor awareness of
        // version 1 leaves that to the window).
        if (auto enable = systemFunction<BOOL(WINAPI*)(HWND)>(L"user32.dll", "EnableNonClientDpiScaling")) enable(hwnd);
    }
    auto* self = reinterpret_cast<Win32WindowImpl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    // The last message of a window. Clearing the user data and hwnd_ makes later calls on the
    // object return early through their handle checks.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        self->menuBar_ = nullptr;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return self->handle(message, wParam, lParam);
}

LRESULT Win32WindowImpl::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND hwnd = hwnd_;
    switch (message) {
        case WM_CLOSE:
            if (creating_) closeWhileCreating_ = true;
            else close();
            return 0;
        case WM_DESTROY:
            onDestroyed();
            return 0;
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED) {
                // The low word is the width and the high word the height: 0x02580320 is 800 x 600.
                // Minimising is left out above, so restoring to the same size emits no Resized.
                const PhysicalSize size{LOWORD(lParam), HIWORD(lParam)};
                if (size != lastSize_) {
                    lastSize_ = size;
                    WindowEvent e{WindowEvent::Kind::Resized};
                    e.size = size;
                    emit(e);
                }
            }
            applyCursorClip();
            return 0;
        case WM_MOVE:
            // A minimised window is parked far off the screen, which is no position to report. The
            // outer position is read anew because the message carries the client area's.
            if (!IsIconic(hwnd)) {
                const PhysicalPosition position = outerPosition();
                if (position != lastPosition_) {
                    lastPosition_ = position;
                    WindowEvent e{WindowEvent::Kind::Moved};
                    e.position = position;
                    emit(e);
                }
            }
            applyCursorClip();
            return 0;
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            // Taking the suggested rectangle keeps the window's apparent size. WM_SIZE is handled
            // inside this call, so a Resized event comes before ScaleFactorChanged.
            SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            WindowEvent e{WindowEvent::Kind::ScaleFactorChanged};
            e.scaleFactor = scaleOf(LOWORD(wParam));
            e.size = innerSize();
            emit(e);
            return 0;
        }
        // Limits are logical client sizes, the system wants physical outer ones: a minimum width
        // of 400 at scale 1.5 is 600 pixels plus the frame. If only one side is limited, the other
        // counts as 0 in the sum and its field keeps the system's value.
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            const double scale = scaleFactor();
            auto physical = [scale](const std::optional<double>& v) {
                return static_cast<std::uint32_t>(std::max(0L, v ? roundToLong(*v * scale) : 0L));
            };
            if (limits_.minWidth || limits_.minHeight) {
                const SIZE s = outerFor({physical(limits_.minWidth), physical(limits_.minHeight)});
                if (limits_.minWidth) info->ptMinTrackSize.x = s.cx;
                if (limits_.minHeight) info->ptMinTrackSize.y = s.cy;
            }
            if (limits_.maxWidth || limits_.maxHeight) {
                const SIZE s = outerFor({physical(limits_.maxWidth), physical(limits_.maxHeight)});
                if (limits_.maxWidth) info->ptMaxTrackSize.x = s.cx;
                if (limits_.maxHeight) info->ptMaxTrackSize.y = s.cy;
            }
            return 0;
        }
        case WM_NCCALCSIZE:
            if (!decorations_) {
                // No frame: the client area is the whole window; maximised,
                // it is the work area (the frame would reach past it).
                if (wParam == TRUE && IsZoomed(hwnd)) {
                    // The first rectangle is the proposed window on entry and the client area on
                    // return; leaving it unchanged makes the two equal.
                    auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
                    MONITORINFO info{};
                    info.cbSize = sizeof info;
                    if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info))
                        params->rgrc[0] = info.rcWork;
                }
                return 0;
            }
            break;
        case WM_NCACTIVATE:
            // Keeps the system from painting a caption the window does not show.
            if (!decorations_) return DefWindowProcW(hwnd, message, wParam, -1);
            break;
        case WM_SETTINGCHANGE:
            // The text names the setting that changed. A message that changes nothing for this
            // window is harmless, as desktopThemeChanged() compares before it emits.
            if ((lParam && std::wcscmp(reinterpret_cast<const wchar_t*>(lParam), L"ImmersiveColorSet") == 0) ||
                wParam == SPI_SETHIGHCONTRAST)
                desktopThemeChanged();
            break;
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                // Over a child (the web view) its own cursor stays unless the
                // window's cursor was changed or hidden.
                const bool own = reinterpret_cast<HWND>(wParam) == hwnd;
                if (own || !cursorVisible_ || cursorIcon_ != CursorIcon::Default) {
                    SetCursor(cursorVisible_ ? cursorHandle(cursorIcon_) : nullptr);
                    // TRUE ends the search for a cursor; otherwise the default handling could
                    // replace the one just set.
                    return TRUE;
                }
            }
            break;
        case WM_ACTIVATE:
            if (cursorGrab_) {
                if (LOWORD(wParam) == WA_INACTIVE) ClipCursor(nullptr);
                else applyCursorClip();
            }
            // Without a web view the window's own activation is its focus.
            if (!webviewOpen_ && !creating_ && webview_) webviewFocusChanged(label_, LOWORD(wParam) != WA_INACTIVE);
            break;
        case WM_WINDOWPOSCHANGING:
            if (alwaysOnBottom_) {
                auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
                // Any change of the stacking order is redirected to the bottom, so activating the
                // window does not raise it. Calls that leave the order alone pass untouched.
                if (!(pos->flags & SWP_NOZORDER)) pos->hwndInsertAfter = HWND_BOTTOM;
            }
            break;
        case WM_ERASEBKGND:
            if (background_) {
                RECT r{};
                GetClientRect(hwnd, &r);
                HBRUSH brush = CreateSolidBrush(RGB(background_->red, background_->green, background_->blue));
                FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
                DeleteObject(brush);
                // Nonzero tells the system that the background is done. Without a colour the
                // default handling finds no class brush and paints nothing.
                return 1;
            }
            break;
        case WM_COMMAND:
            // From a menu (0) or an accelerator (1); controls send their handle.
            if (lParam == 0 && HIWORD(wParam) <= 1) {
                if (Win32MenuHost* menus = table_.menuHost()) menus->command(LOWORD(wParam), *this);
                return 0;
            }
            break;
        case WM_SYSCOMMAND:
            // The system uses the low four bits of wParam itself, so they are masked off before
            // comparing. Alt+F4 arrives here too.
            if ((wParam & 0xFFF0) == SC_CLOSE && !closable_) return 0;
            break;
        case WM_ENDSESSION:
            // wParam is zero when the end of the session was called off.
            if (wParam) table_.sessionEnding();
            return 0;
        default:
            // The taskbar has just made a button for this window, so it has to be removed again.
            if (message == kTaskbarButtonCreated && skipTaskbar_) applySkipTaskbar();
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace pelo::host::win32
