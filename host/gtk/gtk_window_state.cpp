// The queries, actions and setters of a GTK window.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "context/color.hpp"
#include "context/icon.hpp"
#include "host/gtk/gtk_monitor.hpp"
#include "host/gtk/gtk_window.hpp"

// X11 last: its macros (None, Success, ...) clash with our names.
#include <gdk/gdkx.h>

namespace pelo::host::gtk {

namespace {

// Turns a physical value into whole GTK pixels, with halves rounded away from zero. At scale 2,
// 301 gives 150.5 and so 151, which multiplies back to 302, so a round trip can be off by a pixel.
// The division is done in double; integer division would truncate instead.
int toLogical(double physical, int scale) { return static_cast<int>(std::lround(physical / scale)); }

// A null GDK window counts as having no state, so the three queries built on this answer false
// instead of returning an error.
bool hasState(GdkWindow* gdk, GdkWindowState state) { return gdk && (gdk_window_get_state(gdk) & state) != 0; }

// The CSS cursor names GDK looks up in the cursor theme.
const char* cursorName(CursorIcon icon) {
    // There is no default label, so the compiler can warn when a new CursorIcon has no case here.
    switch (icon) {
        case CursorIcon::Default: return "default";
        case CursorIcon::Crosshair: return "crosshair";
        case CursorIcon::Hand: return "pointer";
        // Arrow shares its name with Default but takes another path: applyCursor() looks this name
        // up for Arrow, while for Default it sets no cursor at all.
        case CursorIcon::Arrow: return "default";
        case CursorIcon::Move: return "move";
        case CursorIcon::Text: return "text";
        case CursorIcon::Wait: return "wait";
        case CursorIcon::Help: return "help";
        case CursorIcon::Progress: return "progress";
        case CursorIcon::NotAllowed: return "not-allowed";
        case CursorIcon::ContextMenu: return "context-menu";
        case CursorIcon::Cell: return "cell";
        case CursorIcon::VerticalText: return "vertical-text";
        case CursorIcon::Alias: return "alias";
        case CursorIcon::Copy: return "copy";
        case CursorIcon::NoDrop: return "no-drop";
        case CursorIcon::Grab: return "grab";
        case CursorIcon::Grabbing: return "grabbing";
        case CursorIcon::AllScroll: return "all-scroll";
        case CursorIcon::ZoomIn: return "zoom-in";
        case CursorIcon::ZoomOut: return "zoom-out";
        case CursorIcon::EResize: return "e-resize";
        case CursorIcon::NResize: return "n-resize";
        case CursorIcon::NeResize: return "ne-resize";
        case CursorIcon::NwResize: return "nw-resize";
        case CursorIcon::SResize: return "s-resize";
        case CursorIcon::SeResize: return "se-resize";
        case CursorIcon::SwResize: return "sw-resize";
        case CursorIcon::WResize: return "w-resize";
        case CursorIcon::EwResize: return "ew-resize";
        case CursorIcon::NsResize: return "ns-resize";
        case CursorIcon::NeswResize: return "nesw-resize";
        case CursorIcon::NwseResize: return "nwse-resize";
        case CursorIcon::ColResize: return "col-resize";
        case CursorIcon::RowResize: return "row-resize";
    }
    // Reached only by a value outside the enumeration, such as a bad cast.
    return "default";
}

GdkWindowEdge windowEdge(ResizeDirection direction) {
    switch (direction) {
        case ResizeDirection::East: return GDK_WINDOW_EDGE_EAST;
        case ResizeDirection::North: return GDK_WINDOW_EDGE_NORTH;
        case ResizeDirection::NorthEast: return GDK_WINDOW_EDGE_NORTH_EAST;
        case ResizeDirection::NorthWest: return GDK_WINDOW_EDGE_NORTH_WEST;
        case ResizeDirection::South: return GDK_WINDOW_EDGE_SOUTH;
        case ResizeDirection::SouthEast: return GDK_WINDOW_EDGE_SOUTH_EAST;
        case ResizeDirection::SouthWest: return GDK_WINDOW_EDGE_SOUTH_WEST;
        case ResizeDirection::West: return GDK_WINDOW_EDGE_WEST;
    }
    // A value outside the enumeration falls back to the bottom right corner, so the function
    // always returns a valid edge.
    return GDK_WINDOW_EDGE_SOUTH_EAST;
}

// Null when there is no display, no default seat or no pointer on the seat. Callers must check
// before they query or warp the device.
GdkDevice* pointerOf(GdkDisplay* display) {
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

// The time stamp for window-manager requests made outside of an input event:
// the X server's current time, which focus-stealing prevention accepts.
guint32 requestTime(GdkWindow* gdk) {
    // The time of the event being handled comes first, since it ties the request to a real user
    // action. Zero means that no event is current or that it carries no time.
    if (guint32 t = gtk_get_current_event_time()) return t;
    // Asking the server costs a round trip. The type check is needed because the X11 call is valid
    // only for windows of GDK's X11 backend.
    if (gdk && GDK_IS_X11_WINDOW(gdk)) return gdk_x11_get_server_time(gdk);
    return GDK_CURRENT_TIME;
}

// The common error of methods that find window_ null. Most setters check this even when they have
// nothing to do, so a caller sees the same failure from each of them.
Error gone() { return Error("the window has been destroyed"); }

}  // namespace

// ---- queries ---------------------------------------------------------------------

Result<bool> GtkWindowImpl::isFullscreen() const { return hasState(gdkWindow(), GDK_WINDOW_STATE_FULLSCREEN); }
// The state is what GDK last heard from the window manager, so a query made straight after
// minimize() or maximize() can still give the old answer.
Result<bool> GtkWindowImpl::isMinimized() const { return hasState(gdkWindow(), GDK_WINDOW_STATE_ICONIFIED); }
Result<bool> GtkWindowImpl::isMaximized() const { return hasState(gdkWindow(), GDK_WINDOW_STATE_MAXIMIZED); }

Result<bool> GtkWindowImpl::isFocused() const {
    if (!window_) return std::unexpected(gone());
    return gtk_window_is_active(window_) != FALSE;
}

Result<bool> GtkWindowImpl::isDecorated() const {
    if (!window_) return std::unexpected(gone());
    return gtk_window_get_decorated(window_) != FALSE;
}

// These four answer from the fields that the matching setters write. They need no native window,
// so they never fail.
Result<bool> GtkWindowImpl::isResizable() const { return resizable_; }
Result<bool> GtkWindowImpl::isMaximizable() const { return maximizable_; }
Result<bool> GtkWindowImpl::isMinimizable() const { return minimizable_; }
Result<bool> GtkWindowImpl::isClosable() const { return closable_; }

// This is the widget's own visible flag. A minimised window still counts as visible, because
// iconifying does not hide the widget.
Result<bool> GtkWindowImpl::isVisible() const {
    if (!window_) return std::unexpected(gone());
    return gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE;
}

// Enabled means the GTK sensitivity flag of the top-level widget, which setEnabled() writes.
Result<bool> GtkWindowImpl::isEnabled() const {
    if (!window_) return std::unexpected(gone());
    return gtk_widget_get_sensitive(GTK_WIDGET(window_)) != FALSE;
}

Result<bool> GtkWindowImpl::isAlwaysOnTop() const { return alwaysOnTop_; }

// The forced theme if there is one, otherwise the desktop theme last seen. Both are stored values,
// so this works without a native window.
Result<Theme> GtkWindowImpl::theme() const { return currentTheme(); }

Result<std::optional<Monitor>> GtkWindowImpl::currentMonitor() const {
    GdkWindow* gdk = gdkWindow();
    if (!gdk) return std::unexpected(gone());
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
    // Finding no monitor is a success with an empty value, which callers must tell apart from the
    // error above.
    if (!monitor) return std::optional<Monitor>{};
    return std::optional<Monitor>(monitorRecord(monitor));
}

// Multiplies the stored GTK pixels back to physical ones, so the result can differ from what was
// set: at scale 2 a minimum width of 801 is stored as 401 and read back as 802. A side without a
// limit stays nullopt and does not become 0.
Result<SizeConstraints> GtkWindowImpl::sizeConstraints() const {
    const int s = scale();
    auto physical = [s](const std::optional<int>& v) -> std::optional<std::uint32_t> {
        if (!v) return std::nullopt;
        return static_cast<std::uint32_t>(std::max(0, *v) * s);
    };
    return SizeConstraints{physical(limits_.minWidth), physical(limits_.minHeight), physical(limits_.maxWidth),
                           physical(limits_.maxHeight)};
}

// ---- actions -------------------------------------------------------------------
// State changes are requests to the window manager; without one, maximising,
// minimising and full screen have no effect.

Result<void> GtkWindowImpl::maximize() {
    if (!window_) return std::unexpected(gone());
    // An explicit state replaces the centring still waiting for the window to be mapped. Left in
    // place, that placement could be made again afterwards and work against this request.
    pendingPlacement_.reset();
    gtk_window_maximize(window_);
    return {};
}

Result<void> GtkWindowImpl::unmaximize() {
    if (!window_) return std::unexpected(gone());
    gtk_window_unmaximize(window_);
    return {};
}

// Unlike maximize(), this leaves pendingPlacement_ alone, since iconifying chooses no new position
// or size.
Result<void> GtkWindowImpl::minimize() {
    if (!window_) return std::unexpected(gone());
    gtk_window_iconify(window_);
    return {};
}

Result<void> GtkWindowImpl::unminimize() {
    if (!window_) return std::unexpected(gone());
    gtk_window_deiconify(window_);
    return {};
}

Result<void> GtkWindowImpl::show() {
    if (!window_) return std::unexpected(gone());
    gtk_widget_show(GTK_WIDGET(window_));
    return {};
}

Result<void> GtkWindowImpl::hide() {
    if (!window_) return std::unexpected(gone());
    gtk_widget_hide(GTK_WIDGET(window_));
    return {};
}

Result<void> GtkWindowImpl::setFocus() {
    if (!window_) return std::unexpected(gone());
    // A hidden window stays hidden.
    if (!gtk_widget_get_visible(GTK_WIDGET(window_))) return {};
    // Presenting also raises and deiconifies the window, and would show a hidden one, hence the
    // check above. Without a usable time stamp the window manager may refuse the focus and only
    // mark the window as wanting attention.
    gtk_window_present_with_time(window_, requestTime(gdkWindow()));
    return {};
}

Result<void> GtkWindowImpl::startDragging() {
    // The window manager can only move a window that is on screen, so an unmapped one is turned
    // away here. The string names the operation for the error.
    auto gdk = mappedGdkWindow("start_dragging");
    if (!gdk) return std::unexpected(gdk.error());
    GdkDevice* pointer = pointerOf(gdk_window_get_display(*gdk));
    if (!pointer) return fail("no pointer device");
    int x = 0, y = 0;
    // Position in root window coordinates and GTK pixels, which is what the drag call expects, so
    // no scaling is applied.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // Button 1 is assumed to be the one held down, since the caller passes no event. The window
    // manager takes over from here and the call returns before the drag ends.
    gtk_window_begin_move_drag(window_, 1, x, y, requestTime(*gdk));
    return {};
}

Result<void> GtkWindowImpl::startResizeDragging(ResizeDirection direction) {
    auto gdk = mappedGdkWindow("start_resize_dragging");
    if (!gdk) return std::unexpected(gdk.error());
    GdkDevice* pointer = pointerOf(gdk_window_get_display(*gdk));
    if (!pointer) return fail("no pointer device");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // Same steps as startDragging(), with the edge telling the window manager which sides follow
    // the pointer. The opposite sides stay in place.
    gtk_window_begin_resize_drag(window_, windowEdge(direction), 1, x, y, requestTime(*gdk));
    return {};
}

// ---- setters ---------------------------------------------------------------------

Result<void> GtkWindowImpl::setTitle(const std::string& title) {
    if (!window_) return std::unexpected(gone());
    gtk_window_set_title(window_, title.c_str());
    return {};
}

Result<void> GtkWindowImpl::setResizable(bool on) {
    if (!window_) return std::unexpected(gone());
    // The field must be written before applyFunctions(), which takes no arguments and has to work
    // from the window's stored state.
    resizable_ = on;
    gtk_window_set_resizable(window_, on);
    // Comes after the GTK call for the same reason as in setClosable(): GTK sets hints of its own,
    // and ours must be the last ones written.
    applyFunctions();
    return {};
}

Result<void> GtkWindowImpl::setMaximizable(bool on) {
    if (!window_) return std::unexpected(gone());
    maximizable_ = on;
    applyFunctions();
    return {};
}

Result<void> GtkWindowImpl::setMinimizable(bool on) {
    if (!window_) return std::unexpected(gone());
    minimizable_ = on;
    applyFunctions();
    return {};
}

Result<void> GtkWindowImpl::setClosable(bool on) {
    if (!window_) return std::unexpected(gone());
    closable_ = on;
    gtk_window_set_deletable(window_, on);
    applyFunctions();  // after GTK's own, which knows only the close button
    return {};
}

Result<void> GtkWindowImpl::setEnabled(bool on) {
    if (!window_) return std::unexpected(gone());
    // An insensitive top-level makes its child widgets insensitive too, so the menu bar and the
    // web view stop taking input along with it.
    gtk_widget_set_sensitive(GTK_WIDGET(window_), on);
    return {};
}

Result<void> GtkWindowImpl::setDecorations(bool on) {
    if (!window_) return std::unexpected(gone());
    gtk_window_set_decorated(window_, on);
    return {};
}

// The compositor draws (or not) shadows of every window.
Result<void> GtkWindowImpl::setShadow(bool) {
    // Nothing to switch, but a destroyed window is still reported as an error, as in the other
    // setters that X11 cannot honour.
    if (!window_) return std::unexpected(gone());
    return {};
}

Result<void> GtkWindowImpl::setAlwaysOnTop(bool on) {
    if (!window_) return std::unexpected(gone());
    // Kept here because isAlwaysOnTop() answers from this field. It records what was asked for,
    // not what the window manager granted.
    alwaysOnTop_ = on;
    gtk_window_set_keep_above(window_, on);
    return {};
}

Result<void> GtkWindowImpl::setAlwaysOnBottom(bool on) {
    if (!window_) return std::unexpected(gone());
    alwaysOnBottom_ = on;
    gtk_window_set_keep_below(window_, on);
    return {};
}

// X11 lets every client read every window's pixels.
Result<void> GtkWindowImpl::setContentProtected(bool) {
    if (!window_) return std::unexpected(gone());
    return {};
}

Result<void> GtkWindowImpl::setFullscreen(bool on) {
    if (!window_) return std::unexpected(gone());
    if (on) {
        // Only entering full screen drops the waiting placement; leaving it returns to the earlier
        // geometry and chooses no new one.
        pendingPlacement_.reset();
        gtk_window_fullscreen(window_);
    } else {
        gtk_window_unfullscreen(window_);
    }
    return {};
}

Result<void> GtkWindowImpl::setFocusable(bool on) {
    if (!window_) return std::unexpected(gone());
    // A hint to the window manager about giving this window the input focus. It does not take away
    // focus the window already has.
    gtk_window_set_accept_focus(window_, on);
    return {};
}

Result<void> GtkWindowImpl::setSkipTaskbar(bool on) {
    if (!window_) return std::unexpected(gone());
    // Task bars and workspace pagers read separate hints, so both are set to keep the window out
    // of both lists.
    gtk_window_set_skip_taskbar_hint(window_, on);
    gtk_window_set_skip_pager_hint(window_, on);
    return {};
}

Result<void> GtkWindowImpl::setVisibleOnAllWorkspaces(bool on) {
    if (!window_) return std::unexpected(gone());
    if (on) gtk_window_stick(window_);
    else gtk_window_unstick(window_);
    return {};
}

// GDK grabs the pointer for the window (its events come here) but cannot
// keep it inside the window's area.
Result<void> GtkWindowImpl::setCursorGrab(bool on) {
    // Grabbing needs a mapped window, since X11 refuses to grab for one that is not viewable.
    // Releasing does not, so it takes the plain pointer, wrapped in a Result to let both cases
    // share the checks below.
    auto gdk = on ? mappedGdkWindow("set_cursor_grab") : Result<GdkWindow*>(gdkWindow());
    if (!gdk) return std::unexpected(gdk.error());
    // Only the release path can need this: it skips mappedGdkWindow(), so its Result can hold a
    // null pointer.
    if (!*gdk) return std::unexpected(gone());
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(*gdk));
    if (!seat) return fail("no pointer device");
    if (!on) {
        gdk_seat_ungrab(seat);
        return {};
    }
    // The TRUE (owner events) lets the application's own windows, the web view's among them, go on
    // receiving pointer events as usual. Without it they would all be reported to the grabbing
    // window.
    const GdkGrabStatus status =
        gdk_seat_grab(seat, *gdk, GDK_SEAT_CAPABILITY_POINTER, TRUE, nullptr, nullptr, nullptr, nullptr);
    if (status != GDK_GRAB_SUCCESS) return fail("failed to grab the cursor");
    return {};
}

// The cursor is set on the window and on the web view's own native window;
// the page's next cursor change (CSS `cursor`) replaces it over the web view.
void GtkWindowImpl::applyCursor() {
    GdkWindow* gdk = gdkWindow();
    if (!gdk) return;
    GdkDisplay* display = gdk_window_get_display(gdk);
    // Null stands for no cursor of its own, and the window then uses its parent's. This is how
    // CursorIcon::Default is expressed.
    GdkCursor* cursor = nullptr;
    // Hiding wins over the icon, but cursorIcon_ is kept, so making the cursor visible again
    // brings back the last icon chosen.
    if (!cursorVisible_) cursor = gdk_cursor_new_for_display(display, GDK_BLANK_CURSOR);
    else if (cursorIcon_ != CursorIcon::Default) cursor = gdk_cursor_new_from_name(display, cursorName(cursorIcon_));
    gdk_window_set_cursor(gdk, cursor);
    if (webview_ && webview_->view()) {
        GtkWidget* view = GTK_WIDGET(webview_->view());
        // An unrealized view has no native window yet. A widget without its own window reports its
        // parent's, which may be the one already handled, hence the comparison below.
        GdkWindow* own = gtk_widget_get_realized(view) ? gtk_widget_get_window(view) : nullptr;
        if (own && own != gdk) gdk_window_set_cursor(own, cursor);
    }
    // Each window holds its own reference, so ours is released here. The cursor may be null,
    // either for the default icon or because the theme lacks the name.
    if (cursor) g_object_unref(cursor);
}

Result<void> GtkWindowImpl::setCursorVisible(bool on) {
    if (!window_) return std::unexpected(gone());
    cursorVisible_ = on;
    applyCursor();
    return {};
}

Result<void> GtkWindowImpl::setCursorIcon(CursorIcon icon) {
    if (!window_) return std::unexpected(gone());
    cursorIcon_ = icon;
    applyCursor();
    return {};
}

// An empty input shape lets the pointer through to the windows below.
Result<void> GtkWindowImpl::setIgnoreCursorEvents(bool on) {
    if (!window_) return std::unexpected(gone());
    if (on) {
        cairo_region_t* empty = cairo_region_create();
        gtk_widget_input_shape_combine_region(GTK_WIDGET(window_), empty);
        // The region can be freed at once because GTK keeps its own copy.
        cairo_region_destroy(empty);
    } else {
        // Null removes the custom shape, so the whole window takes input again. It is not the same
        // as an empty region, which takes none.
        gtk_widget_input_shape_combine_region(GTK_WIDGET(window_), nullptr);
    }
    return {};
}

Result<void> GtkWindowImpl::setCursorPosition(PhysicalPosition at) {
    auto gdk = mappedGdkWindow("set_cursor_position");
    if (!gdk) return std::unexpected(gdk.error());
    GdkDevice* pointer = pointerOf(gdk_window_get_display(*gdk));
    if (!pointer) return fail("no pointer device");
    int x = 0, y = 0;
    // The origin is the window's corner in root coordinates, already in GTK pixels. Only the
    // caller's offset needs converting: at scale 2, with the origin at 100,50, a request for 31,40
    // becomes 16,20 and the pointer goes to 116,70.
    gdk_window_get_origin(*gdk, &x, &y);
    const int s = scale();
    gdk_device_warp(pointer, gdk_window_get_screen(*gdk), x + toLogical(at.x, s), y + toLogical(at.y, s));
    return {};
}

Result<void> GtkWindowImpl::setSize(PhysicalSize size) {
    if (!window_) return std::unexpected(gone());
    const int s = scale();
    // A centring worked out for the old size would no longer fit, so it is dropped before the
    // resize.
    pendingPlacement_.reset();
    // GTK rejects a width or height below 1, so a zero size, or one that rounds to zero, is raised
    // to 1.
    gtk_window_resize(window_, std::max(1, toLogical(size.width, s)), std::max(1, toLogical(size.height, s)));
    return {};
}

Result<void> GtkWindowImpl::setSizeConstraints(const SizeConstraints& limits) {
    if (!window_) return std::unexpected(gone());
    const int s = scale();
    // Keeps a missing limit missing. Turning it into 0 would make an absent maximum look like a
    // maximum of nothing.
    auto logical = [s](const std::optional<std::uint32_t>& v) -> std::optional<int> {
        if (!v) return std::nullopt;
        return toLogical(*v, s);
    };
    // All four sides are replaced together, so a side the caller leaves out loses its earlier
    // limit. The fields must be set before applyGeometryHints(), which takes no arguments.
    limits_ = {logical(limits.minWidth), logical(limits.minHeight), logical(limits.maxWidth),
               logical(limits.maxHeight)};
    applyGeometryHints();
    return {};
}

Result<void> GtkWindowImpl::setPosition(PhysicalPosition at) {
    if (!window_) return std::unexpected(gone());
    const int s = scale();
    // The caller's position replaces the centring, which would otherwise be made again on mapping
    // and move the window away.
    pendingPlacement_.reset();
    gtk_window_move(window_, toLogical(at.x, s), toLogical(at.y, s));
    return {};
}

// The colour behind the web view (and behind a transparent page).
Result<void> GtkWindowImpl::setBackgroundColor(const context::Color* color) {
    if (!window_) return std::unexpected(gone());
    GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(window_));
    // The old provider goes first. Otherwise each call would add another one to the style context,
    // and a null colour could not bring back the theme's background.
    if (background_) {
        gtk_style_context_remove_provider(style, GTK_STYLE_PROVIDER(background_));
        g_object_unref(background_);
        background_ = nullptr;
    }
    if (!color) return {};
    // Written without the locale's decimal separator.
    char alpha[16] = {};
    // The last byte is left out of the range, so the zeroed buffer stays terminated when it is
    // appended as a C string. CSS wants alpha from 0 to 1: 255 becomes 1.0000 and 128 becomes
    // 0.5020.
    std::to_chars(alpha, alpha + sizeof alpha - 1, color->alpha / 255.0, std::chars_format::fixed, 4);
    const std::string css = "* { background-color: rgba(" + std::to_string(color->red) + "," +
                            std::to_string(color->green) + "," + std::to_string(color->blue) + "," + alpha +
                            "); background-image: none; }";
    // background_ keeps our own reference, apart from the one the style context takes, so that the
    // next call can find and remove this provider. It applies to this window's style context and
    // not to its children.
    background_ = gtk_css_provider_new();
    gtk_css_provider_load_from_data(background_, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(background_), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return {};
}

Result<void> GtkWindowImpl::setTheme(std::optional<Theme> theme) {
    if (!window_) return std::unexpected(gone());
    forcedTheme_ = theme;
    // With nullopt, currentTheme() falls back to this field, so it is read afresh and theme()
    // answers correctly as soon as the force is lifted.
    followedTheme_ = desktopTheme();
    applyThemeVariant();
    return {};
}

// Background effects (blur, mica, ...) have no X11 form.
Result<void> GtkWindowImpl::setEffects(const context::WindowEffectsConfig*) {
    if (!window_) return std::unexpected(gone());
    return {};
}

// The urgency hint: window managers and task bars mark the window until it
// becomes the active window (where the hint is cleared), so the window in
// front asks for nothing. Both kinds look the same.
Result<void> GtkWindowImpl::requestUserAttention(std::optional<UserAttentionType> type) {
    if (!window_) return std::unexpected(gone());
    // Passing nullopt clears the hint, and so does any request made while the window is active.
    gtk_window_set_urgency_hint(window_, type.has_value() && !gtk_window_is_active(window_));
    return {};
}

// No progress, badge or overlay icon on X11 task bars.
Result<void> GtkWindowImpl::setProgressBar(const ProgressBarState&) {
    if (!window_) return std::unexpected(gone());
    return {};
}

Result<void> GtkWindowImpl::setBadgeCount(std::optional<std::int64_t>) {
    if (!window_) return std::unexpected(gone());
    return {};
}

Result<void> GtkWindowImpl::setOverlayIcon(const context::Icon*) {
    if (!window_) return std::unexpected(gone());
    return {};
}

Result<void> GtkWindowImpl::setIcon(const context::Icon& icon) {
    if (!window_) return std::unexpected(gone());
    GdkPixbuf* pixbuf = pixbufFromIcon(icon);
    // Checked before anything is changed, so a bad image leaves the current icon in place.
    if (!pixbuf) return fail("invalid icon: the pixel data does not match the image size");
    gtk_window_set_icon(window_, pixbuf);
    // The window holds its own reference to the pixbuf, so the one made here is released.
    g_object_unref(pixbuf);
    return {};
}

}  // namespace pelo::host::gtk
