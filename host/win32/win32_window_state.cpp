// The queries, actions and setters of a Win32 window.
#include "host/win32/win32_window.hpp"

#include <dwmapi.h>

#include <algorithm>
#include <cmath>

#include "context/color.hpp"
#include "context/icon.hpp"
#include "context/window_settings.hpp"
#include "host/common/placement.hpp"
#include "host/win32/win32_monitor.hpp"

namespace pelo::host::win32 {

namespace {

// The one error of every method that needs a live window; requireWindow() hands it out.
Error gone() { return Error("the window has been destroyed"); }

// Maps many shapes onto the few stock cursors, taking the nearest one where Windows has no match:
// Grab and Grabbing both show the hand, ZoomIn the plain arrow.
LPCWSTR cursorResource(CursorIcon icon) {
    switch (icon) {
        case CursorIcon::Default:
        case CursorIcon::Arrow:
        case CursorIcon::ContextMenu:
        case CursorIcon::Alias:
        case CursorIcon::Copy:
        case CursorIcon::ZoomIn:
        case CursorIcon::ZoomOut: return IDC_ARROW;
        case CursorIcon::Crosshair:
        case CursorIcon::Cell: return IDC_CROSS;
        case CursorIcon::Hand:
        case CursorIcon::Grab:
        case CursorIcon::Grabbing: return IDC_HAND;
        case CursorIcon::Move:
        case CursorIcon::AllScroll: return IDC_SIZEALL;
        case CursorIcon::Text:
        case CursorIcon::VerticalText: return IDC_IBEAM;
        case CursorIcon::Wait: return IDC_WAIT;
        case CursorIcon::Help: return IDC_HELP;
        case CursorIcon::Progress: return IDC_APPSTARTING;
        case CursorIcon::NotAllowed:
        case CursorIcon::NoDrop: return IDC_NO;
        case CursorIcon::EResize:
        case CursorIcon::WResize:
        case CursorIcon::EwResize:
        case CursorIcon::ColResize: return IDC_SIZEWE;
        case CursorIcon::NResize:
        case CursorIcon::SResize:
        case CursorIcon::NsResize:
        case CursorIcon::RowResize: return IDC_SIZENS;
        case CursorIcon::NeResize:
        case CursorIcon::SwResize:
        case CursorIcon::NeswResize: return IDC_SIZENESW;
        case CursorIcon::NwResize:
        case CursorIcon::SeResize:
        case CursorIcon::NwseResize: return IDC_SIZENWSE;
    }
    // Reached only by a value outside the enumeration, since the switch has no default.
    return IDC_ARROW;
}

// Gives the hit-test code Windows would report for a press on that border or corner, which
// startResizeDragging() sends on as if the user had pressed there.
WPARAM hitTestOf(ResizeDirection direction) {
    switch (direction) {
        case ResizeDirection::East: return HTRIGHT;
        case ResizeDirection::North: return HTTOP;
        case ResizeDirection::NorthEast: return HTTOPRIGHT;
        case ResizeDirection::NorthWest: return HTTOPLEFT;
        case ResizeDirection::South: return HTBOTTOM;
        case ResizeDirection::SouthEast: return HTBOTTOMRIGHT;
        case ResizeDirection::SouthWest: return HTBOTTOMLEFT;
        case ResizeDirection::West: return HTLEFT;
    }
    return HTBOTTOMRIGHT;
}

// Window attributes of newer Windows versions that mingw-w64 may not name.
constexpr DWORD kSystemBackdropType = 38;  // Windows 11 22H2
constexpr DWORD kMicaEffect = 1029;        // Windows 11 21H2

}  // namespace

// Loaded with a null module, the handle is a shared system cursor: callers must not destroy it.
HCURSOR cursorHandle(CursorIcon icon) { return LoadCursorW(nullptr, cursorResource(icon)); }

// Guards the methods that touch hwnd_. Both tests count: the handle starts as null, and destroyed_
// marks the end separately. Callers return the error before they change any field.
Result<void> Win32WindowImpl::requireWindow() const {
    if (!hwnd_ || destroyed_) return std::unexpected(gone());
    return {};
}

// ---- queries ---------------------------------------------------------------------

Result<bool> Win32WindowImpl::isFullscreen() const {
    if (auto ok = requireWindow(); !ok) return std::unexpected(ok.error());
    // Windows has no full-screen state to ask for; the saved frame in fullscreen_ exists exactly
    // while the window is full screen.
    return fullscreen_.has_value();
}
Result<bool> Win32WindowImpl::isMinimized() const {
    if (auto ok = requireWindow(); !ok) return std::unexpected(ok.error());
    return IsIconic(hwnd_) != FALSE;
}
Result<bool> Win32WindowImpl::isMaximized() const {
    if (auto ok = requireWindow(); !ok) return std::unexpected(ok.error());
    // Asks Windows, so after maximize() on a hidden, unmaximised window this is false until show()
    // has carried it out.
    return IsZoomed(hwnd_) != FALSE;
}
Result<bool> Win32WindowImpl::isFocused() const {
    if (auto ok = requireWindow(); !ok) return std::unexpected(ok.error());
    // The foreground window is a top-level one, so this stays true while a child such as the web
    // view holds the keyboard focus.
    return GetForegroundWindow() == hwnd_;
}
Result<bool> Win32WindowImpl::isDecorated() const {
    if (auto ok = requireWindow(); !ok) return std::unexpected(ok.error());
    // The field answers, not the style bits, because an undecorated window keeps its frame styles.
    return decorations_;
}
// These four answer from fields without needing a window. Full screen strips the matching style
// bits, so reading the styles there would give wrong answers.
Result<bool> Win32WindowImpl::isResizable() const { return resizable_; }
Result<bool> Win32WindowImpl::isMaximizable() const { return maximizable_; }
Result<bool> Win32WindowImpl::isMinimizable() const { return minimizable_; }
Result<bool> Win32WindowImpl::isClosable() const { return closable_; }
Result<bool> Win32WindowImpl::isVisible() const {
    if (auto ok = requireWindow(); !ok) return std::unexpected(ok.error());
    // A minimised window still counts as visible here.
    return IsWindowVisible(hwnd_) != FALSE;
}
Result<bool> Win32WindowImpl::isEnabled() const {
    if (auto ok = requireWindow(); !ok) return std::unexpected(ok.error());
    return IsWindowEnabled(hwnd_) != FALSE;
}
Result<bool> Win32WindowImpl::isAlwaysOnTop() const {
    if (auto ok = requireWindow(); !ok) return std::unexpected(ok.error());
    return (exStyle() & WS_EX_TOPMOST) != 0;
}

Result<Theme> Win32WindowImpl::theme() const { return currentTheme(); }

Result<std::optional<Monitor>> Win32WindowImpl::currentMonitor() const {
    if (auto ok = requireWindow(); !ok) return std::unexpected(ok.error());
    // A window that lies on no monitor gives null, which is reported as an empty value and not as
    // an error.
    HMONITOR monitor = MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONULL);
    if (!monitor) return std::optional<Monitor>{};
    auto record = monitorRecord(monitor);
    if (!record) return fail("failed to get monitor");
    return record;
}

// Turns the stored logical limits into pixels at the present scale: 400 logical is 600 at a scale
// of 1.5 and 800 at 2. A limit that is not set stays empty.
Result<SizeConstraints> Win32WindowImpl::sizeConstraints() const {
    const double scale = scaleFactor();
    auto physical = [scale](const std::optional<double>& v) -> std::optional<std::uint32_t> {
        if (!v) return std::nullopt;
        // Rounding undoes the division in setSizeConstraints(), where truncating could lose a
        // pixel. The floor of zero keeps a negative value from wrapping to a huge unsigned one.
        return static_cast<std::uint32_t>(std::max(0L, std::lround(*v * scale)));
    };
    return SizeConstraints{physical(limits_.minWidth), physical(limits_.minHeight), physical(limits_.maxWidth),
                           physical(limits_.maxHeight)};
}

// ---- actions -------------------------------------------------------------------

Result<void> Win32WindowImpl::maximize() {
    // ShowWindow with SW_MAXIMIZE would also make a hidden window appear, so for a hidden one only
    // the wish is noted and show() uses it.
    if (auto ok = requireWindow(); !ok) return ok;
    // A hidden window stays hidden; it shows maximised.
    if (!IsWindowVisible(hwnd_)) pendingMaximize_ = true;
    else ShowWindow(hwnd_, SW_MAXIMIZE);
    return {};
}

Result<void> Win32WindowImpl::unmaximize() {
    if (auto ok = requireWindow(); !ok) return ok;
    // Drops a wish noted while hidden, or the next show() would still maximise the window.
    pendingMaximize_ = false;
    // SW_RESTORE would bring a hidden window onto the screen, hence the other command for it.
    if (IsZoomed(hwnd_)) ShowWindow(hwnd_, IsWindowVisible(hwnd_) ? SW_RESTORE : SW_HIDE);
    return {};
}

Result<void> Win32WindowImpl::minimize() {
    if (auto ok = requireWindow(); !ok) return ok;
    ShowWindow(hwnd_, SW_MINIMIZE);
    return {};
}

Result<void> Win32WindowImpl::unminimize() {
    if (auto ok = requireWindow(); !ok) return ok;
    // Only for a minimised window: on a maximised one SW_RESTORE would undo the maximising.
    if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
    return {};
}

Result<void> Win32WindowImpl::show() {
    if (auto ok = requireWindow(); !ok) return ok;
    // The flag is read before it is cleared, so it works for one showing only.
    ShowWindow(hwnd_, pendingMaximize_ ? SW_SHOWMAXIMIZED : SW_SHOW);
    pendingMaximize_ = false;
    // Windows can add a taskbar button when a window is shown, so the setting is applied again
    // after ShowWindow.
    if (skipTaskbar_) applySkipTaskbar();
    return {};
}

Result<void> Win32WindowImpl::hide() {
    if (auto ok = requireWindow(); !ok) return ok;
    ShowWindow(hwnd_, SW_HIDE);
    return {};
}

Result<void> Win32WindowImpl::setFocus() {
    if (auto ok = requireWindow(); !ok) return ok;
    if (!IsWindowVisible(hwnd_)) return {};  // a hidden window stays hidden
    // A minimised window has to be restored before it can usefully take the focus.
    if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
    BringWindowToTop(hwnd_);
    // Windows may decline to change the foreground window. The result is not passed on;
    // isFocused() tells what came of it.
    SetForegroundWindow(hwnd_);
    SetFocus(hwnd_);
    return {};
}

Result<void> Win32WindowImpl::startDragging() {
    if (auto ok = requireWindow(); !ok) return ok;
    POINT p{};
    GetCursorPos(&p);
    // The system's move loop, as a press on the title bar starts it.
    ReleaseCapture();
    // Posted, not sent: the move loop runs until the button is released, and a sent message would
    // hold the caller that long. The message carries screen coordinates as signed 16-bit halves,
    // so x = -100 on a monitor to the left travels as 65436 and is read back as -100.
    PostMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(p.x, p.y));
    return {};
}

Result<void> Win32WindowImpl::startResizeDragging(ResizeDirection direction) {
    if (auto ok = requireWindow(); !ok) return ok;
    POINT p{};
    GetCursorPos(&p);
    // A window that holds the mouse capture would keep the mouse messages the sizing loop needs.
    // The rest works as in startDragging(), with the code of a border in place of the title bar.
    ReleaseCapture();
    PostMessageW(hwnd_, WM_NCLBUTTONDOWN, hitTestOf(direction), MAKELPARAM(p.x, p.y));
    return {};
}

// ---- setters ---------------------------------------------------------------------

Result<void> Win32WindowImpl::setTitle(const std::string& title) {
    if (auto ok = requireWindow(); !ok) return ok;
    if (!SetWindowTextW(hwnd_, wide(title).c_str())) return std::unexpected(lastError("failed to set the title"));
    return {};
}

namespace {

// A full-screen window keeps its frame styles for later; changes go there.
void setBit(LONG_PTR& style, DWORD bit, bool on) {
    // Changes the value only, never a window. Other bits stay as they are: clearing WS_SIZEBOX
    // (0x00040000) in 0x00CF0000 leaves 0x00CB0000.
    style = on ? (style | static_cast<LONG_PTR>(bit)) : (style & ~static_cast<LONG_PTR>(bit));
}

}  // namespace

Result<void> Win32WindowImpl::setResizable(bool on) {
    if (auto ok = requireWindow(); !ok) return ok;
    resizable_ = on;
    // In full screen the change goes into the saved style and takes effect when
    // setFullscreen(false) writes it back. Setting it on the window now would give the full-screen
    // window a sizing border.
    if (fullscreen_) setBit(fullscreen_->style, WS_SIZEBOX, on);
    else setStyleBit(WS_SIZEBOX, on);
    // Windows keeps the frame it has worked out, so a style change needs this call to show.
    frameChanged();
    return {};
}

Result<void> Win32WindowImpl::setMaximizable(bool on) {
    if (auto ok = requireWindow(); !ok) return ok;
    // This limits the user's title-bar button, not the program: maximize() does not look at the
    // field.
    maximizable_ = on;
    if (fullscreen_) setBit(fullscreen_->style, WS_MAXIMIZEBOX, on);
    else setStyleBit(WS_MAXIMIZEBOX, on);
    frameChanged();
    return {};
}

Result<void> Win32WindowImpl::setMinimizable(bool on) {
    if (auto ok = requireWindow(); !ok) return ok;
    // Kept apart from the style so that isMinimizable() answers correctly in full screen too.
    minimizable_ = on;
    if (fullscreen_) setBit(fullscreen_->style, WS_MINIMIZEBOX, on);
    else setStyleBit(WS_MINIMIZEBOX, on);
    frameChanged();
    return {};
}

Result<void> Win32WindowImpl::setClosable(bool on) {
    if (auto ok = requireWindow(); !ok) return ok;
    // No window style stands for the close button alone, so there is no saved style to change
    // here. The field is set first because applyClosable() takes no argument.
    closable_ = on;
    applyClosable();
    return {};
}

Result<void> Win32WindowImpl::setEnabled(bool on) {
    if (auto ok = requireWindow(); !ok) return ok;
    // The return value tells the earlier state, not success, so it is ignored.
    EnableWindow(hwnd_, on ? TRUE : FALSE);
    return {};
}

// The styles stay; without decorations the window has no non-client area
// (WM_NCCALCSIZE).
Result<void> Win32WindowImpl::setDecorations(bool on) {
    if (auto ok = requireWindow(); !ok) return ok;
    // Must be set before frameChanged(), which makes Windows ask for the client area again.
    decorations_ = on;
    frameChanged();
    // While the window was decorated, setShadow(false) only noted the wish; now the DWM margins
    // have to follow it.
    if (!on && !shadow_) (void)setShadow(false);
    return {};
}

// An undecorated window casts the system shadow when DWM draws a frame
// of one pixel into it; a decorated window always has its shadow.
Result<void> Win32WindowImpl::setShadow(bool on) {
    if (auto ok = requireWindow(); !ok) return ok;
    // Noted even when the window is decorated and nothing else happens, so setDecorations(false)
    // can find it later.
    shadow_ = on;
    if (decorations_) return {};
    const int edge = on ? 1 : 0;
    MARGINS margins{edge, edge, edge, edge};
    DwmExtendFrameIntoClientArea(hwnd_, &margins);
    return {};
}

Result<void> Win32WindowImpl::setAlwaysOnTop(bool on) {
    if (auto ok = requireWindow(); !ok) return ok;
    // Top and bottom exclude each other. Turning top off leaves the bottom setting alone.
    if (on) alwaysOnBottom_ = false;
    // The flags make Windows ignore the zero position and size and keep the active window as it
    // is.
    SetWindowPos(hwnd_, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return {};
}

Result<void> Win32WindowImpl::setAlwaysOnBottom(bool on) {
    if (auto ok = requireWindow(); !ok) return ok;
    alwaysOnBottom_ = on;
    if (on) {
        // Takes back an earlier setAlwaysOnTop(true), so that isAlwaysOnTop() no longer answers
        // true.
        if (exStyle() & WS_EX_TOPMOST)
            SetWindowPos(hwnd_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SetWindowPos(hwnd_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    return {};
}

Result<void> Win32WindowImpl::setContentProtected(bool on) {
    if (auto ok = requireWindow(); !ok) return ok;
    // Excluded from capture (Windows 10 2004 and later), else shown black.
    constexpr DWORD kExcludeFromCapture = 0x11;
    if (!on) {
        if (!SetWindowDisplayAffinity(hwnd_, WDA_NONE))
            return std::unexpected(lastError("failed to set content protection"));
        return {};
    }
    // The second call runs only when the first is refused, so an error means that neither kind of
    // protection could be set.
    if (!SetWindowDisplayAffinity(hwnd_, kExcludeFromCapture) && !SetWindowDisplayAffinity(hwnd_, WDA_MONITOR))
        return std::unexpected(lastError("failed to set content protection"));
    return {};
}

Result<void> Win32WindowImpl::setFullscreen(bool on) {
    if (auto ok = requireWindow(); !ok) return ok;
    // A repeated request must stop here: entering twice would save the stripped style and the
    // monitor-sized placement as the state to return to.
    if (on == fullscreen_.has_value()) return {};
    if (on) {
        Restore restore;
        restore.style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
        restore.exStyle = GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
        // GetWindowPlacement needs the length filled in first. The placement holds the maximised
        // state as well as the normal rectangle, so a maximised window comes back maximised.
        restore.placement.length = sizeof restore.placement;
        GetWindowPlacement(hwnd_, &restore.placement);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        // Takes the nearest monitor, so even a window that lies off every screen gets a rectangle
        // to fill.
        GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &info);
        // Set before the style and size change, because those calls send window messages at once
        // and the code they run must already find the window full screen.
        fullscreen_ = restore;
        LONG_PTR style = restore.style;
        // Strips a copy; the saved style stays whole for the way back.
        setBit(style, WS_CAPTION | WS_SYSMENU | WS_SIZEBOX | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, false);
        SetWindowLongPtrW(hwnd_, GWL_STYLE, style);
        // The whole monitor, taskbar area included. A second monitor from 1920 to 4480 gives left
        // 1920 and width 2560.
        const RECT& m = info.rcMonitor;
        SetWindowPos(hwnd_, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                     SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
        return {};
    }
    // Copied out so that fullscreen_ can be empty before the calls below send their messages. The
    // style written back includes what setResizable() and its like changed meanwhile.
    Restore restore = *fullscreen_;
    fullscreen_.reset();
    SetWindowLongPtrW(hwnd_, GWL_STYLE, restore.style);
    SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, restore.exStyle);
    // The saved show command can be SW_SHOWNORMAL even for a window that was hidden, and applying
    // it would make the window appear.
    if (!IsWindowVisible(hwnd_)) restore.placement.showCmd = SW_HIDE;
    SetWindowPlacement(hwnd_, &restore.placement);
    frameChanged();
    return {};
}

Result<void> Win32WindowImpl::setFocusable(bool on) {
    if (auto ok = requireWindow(); !ok) return ok;
    // The bit says the opposite of the argument: it is set when the window must not be activated
    // by a click.
    setExStyleBit(WS_EX_NOACTIVATE, !on);
    return {};
}

Result<void> Win32WindowImpl::setSkipTaskbar(bool on) {
    if (auto ok = requireWindow(); !ok) return ok;
    skipTaskbar_ = on;
    // WS_EX_APPWINDOW asks for a taskbar button, so it has to go when the window is to have none.
    setExStyleBit(WS_EX_APPWINDOW, !on);
    applySkipTaskbar();
    return {};
}

Result<void> Win32WindowImpl::setCursorGrab(bool on) {
    if (auto ok = requireWindow(); !ok) return ok;
    // ClipCursor acts on the one cursor of the whole desktop, so the window keeps its own note of
    // what it asked for. Turning the grab off frees the cursor entirely.
    cursorGrab_ = on;
    if (on) applyCursorClip();
    else ClipCursor(nullptr);
    return {};
}

namespace {

// Shows the window's cursor now when the mouse is over its client area.
void refreshCursor(HWND hwnd) {
    POINT p{};
    if (!GetCursorPos(&p)) return;
    // The web view can cover the client area, so a child under the mouse counts as well as the
    // window itself.
    HWND under = WindowFromPoint(p);
    if (under != hwnd && !IsChild(hwnd, under)) return;
    // Windows asks for the cursor only when the mouse moves, so the question is sent by hand in
    // the form of a move over the client area.
    SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

}  // namespace

Result<void> Win32WindowImpl::setCursorVisible(bool on) {
    if (auto ok = requireWindow(); !ok) return ok;
    // Set before refreshCursor(), which sends its message at once. As this is a plain flag, hiding
    // twice needs only one showing, unlike the counter behind ShowCursor.
    cursorVisible_ = on;
    refreshCursor(hwnd_);
    return {};
}

// Mouse input passes through a layered window marked transparent.
Result<void> Win32WindowImpl::setIgnoreCursorEvents(bool on) {
    if (auto ok = requireWindow(); !ok) return ok;
    setExStyleBit(WS_EX_TRANSPARENT | WS_EX_LAYERED, on);
    // A layered window is not drawn until its attributes are set; alpha 255 keeps it fully opaque.
    if (on) SetLayeredWindowAttributes(hwnd_, 0, 255, LWA_ALPHA);
    return {};
}

Result<void> Win32WindowImpl::setCursorIcon(CursorIcon icon) {
    if (auto ok = requireWindow(); !ok) return ok;
    cursorIcon_ = icon;
    refreshCursor(hwnd_);
    return {};
}

Result<void> Win32WindowImpl::setCursorPosition(PhysicalPosition at) {
    if (auto ok = requireWindow(); !ok) return ok;
    // The position counts from the client area's corner: (10, 20) in a client area that starts at
    // (300, 200) on screen becomes (310, 220).
    POINT p{at.x, at.y};
    ClientToScreen(hwnd_, &p);
    if (!SetCursorPos(p.x, p.y)) return std::unexpected(lastError("failed to move the cursor"));
    return {};
}

Result<void> Win32WindowImpl::setSize(PhysicalSize size) {
    if (auto ok = requireWindow(); !ok) return ok;
    // The size asked for is that of the client area, so the frame is added. The top left corner
    // stays, and the window grows to the right and down.
    const SIZE outer = outerFor(size);
    SetWindowPos(hwnd_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return {};
}

Result<void> Win32WindowImpl::setSizeConstraints(const SizeConstraints& limits) {
    if (auto ok = requireWindow(); !ok) return ok;
    // Limits are kept in logical pixels so that they follow the window between monitors: 600 at a
    // scale of 1.5 is stored as 400. An empty limit clears the earlier one.
    const double scale = scaleFactor();
    auto logical = [scale](const std::optional<std::uint32_t>& v) -> std::optional<double> {
        if (!v) return std::nullopt;
        return *v / scale;
    };
    limits_ = {logical(limits.minWidth), logical(limits.minHeight), logical(limits.maxWidth),
               logical(limits.maxHeight)};
    // The current size obeys the new limits at once.
    if (!IsZoomed(hwnd_) && !IsIconic(hwnd_) && !fullscreen_) {
        const PhysicalSize current = innerSize();
        PhysicalSize wanted = current;
        // The minimum is applied after the maximum, so it wins when they conflict: width 450 with
        // maximum 400 and minimum 500 becomes 400, then 500.
        if (limits.maxWidth) wanted.width = std::min(wanted.width, *limits.maxWidth);
        if (limits.maxHeight) wanted.height = std::min(wanted.height, *limits.maxHeight);
        if (limits.minWidth) wanted.width = std::max(wanted.width, *limits.minWidth);
        if (limits.minHeight) wanted.height = std::max(wanted.height, *limits.minHeight);
        if (wanted != current) return setSize(wanted);
    }
    return {};
}

Result<void> Win32WindowImpl::setPosition(PhysicalPosition at) {
    if (auto ok = requireWindow(); !ok) return ok;
    // Places the outer corner, frame included, not that of the client area.
    SetWindowPos(hwnd_, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return {};
}

// Centred in its monitor's work area as creation centres a window: the
// frame's sides and top part counted, its bottom border not.
Result<void> Win32WindowImpl::center() {
    if (auto ok = requireWindow(); !ok) return ok;
    HMONITOR monitor = MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONULL);
    if (!monitor) return fail("failed to get monitor");
    RECT frame{}, client{};
    if (!GetWindowRect(hwnd_, &frame) || !GetClientRect(hwnd_, &client))
        return std::unexpected(lastError("failed to get the window's size"));
    // The client rectangle starts at (0, 0); this moves both its corners to screen coordinates, so
    // that it can be compared with the frame.
    MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&client), 2);
    const auto pixels = [](const RECT& r) { return PixelRect{r.left, r.top, r.right - r.left, r.bottom - r.top}; };
    return setPosition(centeredIn(workAreaOf(monitor), countedSize(pixels(frame), pixels(client))));
}

Result<void> Win32WindowImpl::setBackgroundColor(const context::Color* color) {
    if (auto ok = requireWindow(); !ok) return ok;
    // Null removes the colour. The repaint asked for below also erases the old background.
    background_ = color ? std::optional<context::Color>(*color) : std::nullopt;
    InvalidateRect(hwnd_, nullptr, TRUE);
    return {};
}

Result<void> Win32WindowImpl::setTheme(std::optional<Theme> theme) {
    if (auto ok = requireWindow(); !ok) return ok;
    forcedTheme_ = theme;
    // The desktop's theme is read afresh, so releasing a forced theme does not fall back to an
    // outdated one. Both fields must be set before applyTheme().
    followedTheme_ = desktopTheme();
    applyTheme();
    return {};
}

// Mica, tabbed and acrylic backdrops (Windows 11), blur behind the window;
// the other effects belong to other systems and change nothing here.
Result<void> Win32WindowImpl::setEffects(const context::WindowEffectsConfig* effects) {
    if (auto ok = requireWindow(); !ok) return ok;
    using E = context::WindowEffect;
    enum class Backdrop { None, Mica, Acrylic, Tabbed, Blur };
    Backdrop backdrop = Backdrop::None;
    std::optional<Theme> variant;
    if (effects)
        for (E effect : effects->effects) {
            switch (effect) {
                case E::Mica: backdrop = Backdrop::Mica; break;
                case E::MicaDark: backdrop = Backdrop::Mica; variant = Theme::Dark; break;
                case E::MicaLight: backdrop = Backdrop::Mica; variant = Theme::Light; break;
                case E::Tabbed: backdrop = Backdrop::Tabbed; break;
                case E::TabbedDark: backdrop = Backdrop::Tabbed; variant = Theme::Dark; break;
                case E::TabbedLight: backdrop = Backdrop::Tabbed; variant = Theme::Light; break;
                case E::Acrylic: backdrop = Backdrop::Acrylic; break;
                case E::Blur: backdrop = Backdrop::Blur; break;
                // Continues the loop, not the switch, so an effect from another system is passed
                // over. Such an effect followed by Tabbed and Mica ends in Tabbed.
                default: continue;
            }
            break;  // the first effect this system has
        }
    const DWORD build = windowsBuild();
    // Blur behind, on or off.
    DWM_BLURBEHIND blur{};
    blur.dwFlags = DWM_BB_ENABLE;
    // Sent for every choice, so that a blur set earlier goes away when another effect, or none, is
    // asked for.
    blur.fEnable = backdrop == Backdrop::Blur ? TRUE : FALSE;
    DwmEnableBlurBehindWindow(hwnd_, &blur);
    // The system backdrop: none (1), main window (2), transient (3), tabbed (4).
    DWORD type = 1;
    if (backdrop == Backdrop::Mica) type = 2;
    if (backdrop == Backdrop::Acrylic) type = 3;
    if (backdrop == Backdrop::Tabbed) type = 4;
    // From build 22621 one attribute takes all backdrop types. Builds 22000 to 22620 get only a
    // switch for Mica, so Tabbed there turns it off; older builds get neither call.
    if (build >= 22621) {
        DwmSetWindowAttribute(hwnd_, kSystemBackdropType, &type, sizeof type);
    } else if (build >= 22000) {
        BOOL mica = backdrop == Backdrop::Mica ? TRUE : FALSE;
        DwmSetWindowAttribute(hwnd_, kMicaEffect, &mica, sizeof mica);
    }
    // A backdrop shows through the client area where DWM draws the frame.
    const int edge = backdrop == Backdrop::None ? 0 : -1;
    // A margin of -1 extends the frame over the whole client area.
    MARGINS margins{edge, edge, edge, edge};
    // An undecorated window without a backdrop uses these same margins for its shadow, so
    // setShadow() has to choose them; zeros here would remove it.
    if (backdrop != Backdrop::None || decorations_) DwmExtendFrameIntoClientArea(hwnd_, &margins);
    else (void)setShadow(shadow_);
    // A dark or light variant colours the title bar only. It is not stored, so theme() keeps its
    // answer.
    setDarkTitleBar(hwnd_, variant.value_or(currentTheme()) == Theme::Dark, table_.darkModeAllowed());
    return {};
}

Result<void> Win32WindowImpl::requestUserAttention(std::optional<UserAttentionType> type) {
    if (auto ok = requireWindow(); !ok) return ok;
    FLASHWINFO flash{};
    flash.cbSize = sizeof flash;
    flash.hwnd = hwnd_;
    // No type ends a flashing that is still going on.
    if (!type) {
        flash.dwFlags = FLASHW_STOP;
    } else if (*type == UserAttentionType::Critical) {
        flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;  // until the window comes to the front
    } else {
        flash.dwFlags = FLASHW_TRAY;
        // Four flashes of the taskbar button and then rest.
        flash.uCount = 4;
    }
    FlashWindowEx(&flash);  // answers whether the window was active: no error either way
    return {};
}

Result<void> Win32WindowImpl::setProgressBar(const ProgressBarState& state) {
    if (auto ok = requireWindow(); !ok) return ok;
    ITaskbarList3* taskbar = table_.taskbar();
    if (!taskbar) return {};  // no taskbar to show it on
    // Status and progress are separate: whichever is missing leaves the taskbar's present value
    // alone.
    if (state.status) {
        TBPFLAG flag = TBPF_NOPROGRESS;
        switch (*state.status) {
            case ProgressBarStatus::None: flag = TBPF_NOPROGRESS; break;
            case ProgressBarStatus::Normal: flag = TBPF_NORMAL; break;
            case ProgressBarStatus::Indeterminate: flag = TBPF_INDETERMINATE; break;
            case ProgressBarStatus::Paused: flag = TBPF_PAUSED; break;
            case ProgressBarStatus::Error: flag = TBPF_ERROR; break;
        }
        taskbar->SetProgressState(hwnd_, flag);
    }
    // With status None a value could bring the bar back, so it is held back. A missing status lets
    // it through, and 250 is shown as 100.
    if (state.progress && state.status != ProgressBarStatus::None)
        taskbar->SetProgressValue(hwnd_, std::min<std::uint64_t>(*state.progress, 100), 100);
    return {};
}

Result<void> Win32WindowImpl::setIcon(const context::Icon& image) {
    if (auto ok = requireWindow(); !ok) return ok;
    HICON big = iconFromImage(image);
    // Returns before anything has changed, so the window keeps its earlier icons.
    if (!big) return fail("invalid icon: the pixel data does not match the image size");
    const UINT dpi = dpiForWindow(hwnd_);
    // Made at the small-icon size for the window's DPI, such as 16 pixels at 96 DPI and 24 at 144.
    HICON small =
        iconFromImage(image, systemMetricForDpi(SM_CXSMICON, dpi), systemMetricForDpi(SM_CYSMICON, dpi));
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small ? small : big));
    // The window uses the handles it was given, so the old ones may be destroyed only after the
    // new ones are in place.
    if (icon_) DestroyIcon(icon_);
    if (smallIcon_) DestroyIcon(smallIcon_);
    icon_ = big;
    // Stays null when the big icon stands in for the small one; storing the big handle twice would
    // destroy it twice.
    smallIcon_ = small;
    return {};
}

Result<void> Win32WindowImpl::setOverlayIcon(const context::Icon* image) {
    if (auto ok = requireWindow(); !ok) return ok;
    HICON icon = nullptr;
    if (image) {
        const UINT dpi = dpiForWindow(hwnd_);
        icon = iconFromImage(*image, systemMetricForDpi(SM_CXSMICON, dpi), systemMetricForDpi(SM_CYSMICON, dpi));
        if (!icon) return fail("invalid icon: the pixel data does not match the image size");
    }
    // A null icon removes the overlay. The old handle goes only after this call, and the new one
    // is kept for release even when there is no taskbar.
    if (ITaskbarList3* taskbar = table_.taskbar()) taskbar->SetOverlayIcon(hwnd_, icon, L"");
    if (overlay_) DestroyIcon(overlay_);
    overlay_ = icon;
    return {};
}

}  // namespace pelo::host::win32
