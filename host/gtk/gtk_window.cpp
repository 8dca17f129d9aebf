#include "host/gtk/gtk_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "context/icon.hpp"
#include "context/window_settings.hpp"
#include "host/gtk/gtk_browser.hpp"
#include "host/gtk/gtk_downloads.hpp"
#include "host/gtk/gtk_page_setup.hpp"
#include "host/gtk/gtk_permissions.hpp"
#include "host/gtk/gtk_monitor.hpp"
#include "host/gtk/gtk_webview.hpp"
#include "host/common/theme_choice.hpp"

// X11 last: its macros (None, Success, ...) clash with our names.
#include <gdk/gdkx.h>

namespace pelo::host::gtk {

namespace {

int roundToInt(double value) { return static_cast<int>(std::lround(value)); }

Theme hostTheme(context::Theme theme) { return theme == context::Theme::Dark ? Theme::Dark : Theme::Light; }

// What a settings record asks of the placement, on the monitor `monitor`.
// Its scale is the window's scale factor (logical to physical pixels);
// GTK pixels are physical ones divided by the monitor's integer scale.
PlacementInput placementInput(GdkMonitor* monitor, const context::WindowSettings& settings, double text) {
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    GdkRectangle work;
    gdk_monitor_get_workarea(monitor, &work);
    PlacementInput in = placementRequest(settings);
    in.workArea = {work.x * scale, work.y * scale, work.width * scale, work.height * scale};
    in.scale = scale * text;
    return in;
}

}  // namespace

GdkPixbuf* pixbufFromIcon(const context::Icon& icon) {
    if (icon.width == 0 || icon.height == 0 ||
        icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4)
        return nullptr;
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    g_bytes_unref(bytes);
    return pixbuf;
}

// ---- creation ------------------------------------------------------------------

Result<std::shared_ptr<GtkWindowImpl>> GtkWindowImpl::create(WindowTable& table, const context::WindowSettings& settings,
                                                             const context::Icon& defaultIcon, WebViewSetup setup) {
    std::shared_ptr<GtkWindowImpl> self(new GtkWindowImpl(table, settings.label));
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!widget) return fail("failed to create window");
    self->window_ = GTK_WINDOW(widget);
    GtkWindow* window = self->window_;
    gtk_window_set_title(window, settings.title.c_str());

    // Placement: the monitor holding the requested position, else the
    // primary one; centring and overflow work in its physical pixels.
    // Logical sizes and positions become GTK pixels by the text scale.
    GdkDisplay* display = gtk_widget_get_display(widget);
    const double text = gtk::textScale(gtk_widget_get_screen(widget));
    const bool hasPosition = settings.x && settings.y;
    GdkMonitor* monitor = hasPosition ? gdkMonitorContaining(display, *settings.x * text, *settings.y * text)
                                      : primaryGdkMonitor(display);
    double width = settings.width * text, height = settings.height * text;
    std::optional<std::pair<int, int>> position;
    if (hasPosition) position = {roundToInt(*settings.x * text), roundToInt(*settings.y * text)};
    if ((settings.center || settings.preventOverflow) && monitor) {
        const PlacementInput in = placementInput(monitor, settings, text);
        const int gtkScale = std::max(1, gdk_monitor_get_scale_factor(monitor));
        const auto placed = placeWindow(in);
        width = static_cast<double>(placed.inner.width) / gtkScale;
        height = static_cast<double>(placed.inner.height) / gtkScale;
        if (placed.outer) position = {roundToInt(placed.outer->x / static_cast<double>(gtkScale)),
                                      roundToInt(placed.outer->y / static_cast<double>(gtkScale))};
        // A window manager's frame counts too; it is known once mapped.
        if (settings.decorations && !settings.maximized && !settings.fullscreen) self->pendingPlacement_ = in;
    }
    gtk_window_set_default_size(window, std::max(1, roundToInt(width)), std::max(1, roundToInt(height)));
    if (position) gtk_window_move(window, position->first, position->second);

    auto gtkPixels = [text](const std::optional<double>& v) {
        return v ? std::optional(roundToInt(*v * text)) : std::nullopt;
    };
    self->limits_.minWidth = gtkPixels(settings.minWidth);
    self->limits_.minHeight = gtkPixels(settings.minHeight);
    self->limits_.maxWidth = gtkPixels(settings.maxWidth);
    self->limits_.maxHeight = gtkPixels(settings.maxHeight);
    self->applyGeometryHints();

    self->resizable_ = settings.resizable;
    self->maximizable_ = settings.maximizable;
    self->minimizable_ = settings.minimizable;
    self->closable_ = settings.closable;
    gtk_window_set_resizable(window, settings.resizable);
    gtk_window_set_deletable(window, settings.closable);
    gtk_window_set_decorated(window, settings.decorations);
    self->alwaysOnTop_ = settings.alwaysOnTop;
    self->alwaysOnBottom_ = settings.alwaysOnBottom;
    if (settings.alwaysOnTop) gtk_window_set_keep_above(window, TRUE);
    if (settings.alwaysOnBottom) gtk_window_set_keep_below(window, TRUE);
    gtk_window_set_skip_taskbar_hint(window, settings.skipTaskbar);
    gtk_window_set_skip_pager_hint(window, settings.skipTaskbar);
    gtk_window_set_accept_focus(window, settings.focusable);
    if (settings.visibleOnAllWorkspaces) gtk_window_stick(window);
    if (settings.transparent) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget)))
            gtk_widget_set_visual(widget, visual);
        gtk_widget_set_app_paintable(widget, TRUE);
    }
    if (settings.maximized) gtk_window_maximize(window);
    if (settings.fullscreen) gtk_window_fullscreen(window);

    if (GdkPixbuf* icon = pixbufFromIcon(defaultIcon)) {
        gtk_window_set_icon(window, icon);
        g_object_unref(icon);
    }
    if (settings.backgroundColor) (void)self->setBackgroundColor(&*settings.backgroundColor);

    // Theme: forced by the record, or the desktop's, followed from then on.
    if (settings.theme) self->forcedTheme_ = hostTheme(*settings.theme);
    self->settings_ = gtk_widget_get_settings(widget);
    self->followedTheme_ = self->desktopTheme();
    self->themeNameHandler_ = g_signal_connect(self->settings_, "notify::gtk-theme-name", G_CALLBACK(onDesktopTheme),
                                               self.get());
    self->preferDarkHandler_ = g_signal_connect(self->settings_, "notify::gtk-application-prefer-dark-theme",
                                                G_CALLBACK(onDesktopTheme), self.get());

    // Content: an optional menu bar above the web view, which takes the rest
    // (with the notices of its downloads over it).
    self->content_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), self->content_);
    auto webview = GtkWebViewImpl::create(table, settings, std::move(setup),
                                          [raw = self.get()](const WindowEvent& e) { raw->emit(e); });
    if (!webview) {
        self->disconnectSettings();
        gtk_widget_destroy(widget);
        self->window_ = nullptr;
        return std::unexpected(webview.error());
    }
    self->webview_ = std::move(*webview);
    GtkWidget* area = downloadArea(GTK_WIDGET(self->webview_->view()));
    std::vector<std::string> ownSchemes;
    for (const auto& [scheme, _] : self->webview_->setup().schemes) ownSchemes.push_back(scheme);
    addBrowserParts(window, GTK_OVERLAY(area), self->webview_->view(), std::move(ownSchemes));
    gtk_box_pack_start(GTK_BOX(self->content_), area, TRUE, TRUE, 0);

    g_signal_connect(widget, "delete-event", G_CALLBACK(onDelete), self.get());
    g_signal_connect(widget, "destroy", G_CALLBACK(onDestroy), self.get());
    g_signal_connect(widget, "configure-event", G_CALLBACK(onConfigure), self.get());
    g_signal_connect(widget, "window-state-event", G_CALLBACK(onWindowState), self.get());
    g_signal_connect(widget, "map-event", G_CALLBACK(onMap), self.get());
    g_signal_connect(widget, "notify::is-active", G_CALLBACK(onActive), self.get());
    g_signal_connect_after(widget, "realize", G_CALLBACK(onRealize), self.get());
    // GTK writes its own theme variant when the window is mapped.
    g_signal_connect_after(widget, "map", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                               static_cast<GtkWindowImpl*>(data)->applyThemeVariant();
                           }),
                           self.get());
    g_signal_connect(widget, "notify::scale-factor", G_CALLBACK(onScaleFactor), self.get());
    // The text scale changes with the desktop's large-text setting.
    self->screen_ = gtk_widget_get_screen(widget);
    self->resolutionHandler_ =
        g_signal_connect(self->screen_, "notify::resolution", G_CALLBACK(onScaleFactor), self.get());

    nameForScreenReaders(self->webview_->view());
    addPermissionBar(GTK_BOX(self->content_), self->webview_->view());

    gtk_widget_show_all(self->content_);
    gtk_widget_grab_focus(GTK_WIDGET(self->webview_->view()));
    // A window created hidden is realised (it has its native window and
    // answers queries) but is not mapped until show().
    gtk_widget_realize(widget);
    self->lastScale_ = self->scaleFactor();
    if (settings.visible) {
        gtk_window_set_focus_on_map(window, settings.focus);
        self->restoreFocusOnMap_ = !settings.focus;
        gtk_widget_show(widget);
    }
    // The first load starts the engine's processes, which takes a while:
    // it goes out once the window has asked to be shown, so that the window
    // appears as soon as a bare one would.
    self->webview_->load();
    return self;
}

GtkWindowImpl::~GtkWindowImpl() {
    // Nothing reaches the listeners from here on: GTK still sends events
    // while the widgets go (the web view loses the focus), and what the
    // listeners reach may be going too.
    listeners_.clear();
    disconnectSettings();
    if (!destroyed_ && window_) {
        // Gone with its owner (the runtime ending): no events, no table calls.
        destroyed_ = true;
        g_signal_handlers_disconnect_by_data(window_, this);
        if (menuBar_) g_signal_handlers_disconnect_by_data(menuBar_, this);
        gtk_widget_destroy(GTK_WIDGET(window_));
    }
    if (background_) g_object_unref(background_);
}

void GtkWindowImpl::disconnectSettings() {
    if (screen_ && resolutionHandler_) g_signal_handler_disconnect(screen_, resolutionHandler_);
    screen_ = nullptr;
    resolutionHandler_ = 0;
    if (!settings_) return;
    if (themeNameHandler_) g_signal_handler_disconnect(settings_, themeNameHandler_);
    if (preferDarkHandler_) g_signal_handler_disconnect(settings_, preferDarkHandler_);
    themeNameHandler_ = preferDarkHandler_ = 0;
    settings_ = nullptr;
}

// ---- geometry --------------------------------------------------------------------

int GtkWindowImpl::scale() const { return window_ ? std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_))) : 1; }

GdkWindow* GtkWindowImpl::gdkWindow() const { return window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr; }

Result<GdkWindow*> GtkWindowImpl::mappedGdkWindow(const char* operation) const {
    if (!window_) return fail("the window has been destroyed");
    GdkWindow* gdk = gdkWindow();
    if (!gdk || !gtk_widget_get_mapped(GTK_WIDGET(window_)))
        return fail(std::string(operation) + " needs a visible window");
    return gdk;
}

double GtkWindowImpl::textScale() const {
    return window_ ? gtk::textScale(gtk_widget_get_screen(GTK_WIDGET(window_))) : 1.0;
}

double GtkWindowImpl::scaleFactor() const { return scale() * textScale(); }

PhysicalSize GtkWindowImpl::innerSize() const {
    if (!window_) return {};
    int w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    const int s = scale();
    return {static_cast<std::uint32_t>(std::max(0, w) * s), static_cast<std::uint32_t>(std::max(0, h) * s)};
}

PhysicalSize GtkWindowImpl::outerSize() const {
    GdkWindow* gdk = gdkWindow();
    if (!gdk) return innerSize();
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    const int s = scale();
    return {static_cast<std::uint32_t>(std::max(0, frame.width) * s),
            static_cast<std::uint32_t>(std::max(0, frame.height) * s)};
}

PhysicalPosition GtkWindowImpl::innerPosition() const {
    GdkWindow* gdk = gdkWindow();
    if (!gdk) return {};
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    const int s = scale();
    return {x * s, y * s};
}

PhysicalPosition GtkWindowImpl::outerPosition() const {
    GdkWindow* gdk = gdkWindow();
    if (!gdk) return {};
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    const int s = scale();
    return {frame.x * s, frame.y * s};
}

std::string GtkWindowImpl::title() const {
    const char* t = window_ ? gtk_window_get_title(window_) : nullptr;
    return t ? t : "";
}

void GtkWindowImpl::applyGeometryHints() {
    if (!window_) return;
    // X11 sizes end at 32767 pixels.
    constexpr int kNoLimit = 32767;
    GdkGeometry hints{};
    int mask = 0;
    if (limits_.minWidth || limits_.minHeight) {
        mask |= GDK_HINT_MIN_SIZE;
        hints.min_width = std::max(0, limits_.minWidth.value_or(0));
        hints.min_height = std::max(0, limits_.minHeight.value_or(0));
    }
    if (limits_.maxWidth || limits_.maxHeight) {
        mask |= GDK_HINT_MAX_SIZE;
        hints.max_width = std::clamp(limits_.maxWidth.value_or(kNoLimit), 1, kNoLimit);
        hints.max_height = std::clamp(limits_.maxHeight.value_or(kNoLimit), 1, kNoLimit);
    }
    gtk_window_set_geometry_hints(window_, nullptr, &hints, static_cast<GdkWindowHints>(mask));
}

// The frame buttons and window-menu entries the window manager offers
// (Motif hints; most X11 window managers honour them).
void GtkWindowImpl::applyFunctions() {
    GdkWindow* gdk = gdkWindow();
    if (!gdk) return;
    if (resizable_ && maximizable_ && minimizable_ && closable_) {
        gdk_window_set_functions(gdk, GDK_FUNC_ALL);
        return;
    }
    int functions = GDK_FUNC_MOVE;
    if (resizable_) functions |= GDK_FUNC_RESIZE;
    if (minimizable_) functions |= GDK_FUNC_MINIMIZE;
    if (maximizable_) functions |= GDK_FUNC_MAXIMIZE;
    if (closable_) functions |= GDK_FUNC_CLOSE;
    gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
}

// Centring counts the window manager's frame (its side borders and its top
// part), which X11 makes known only once the frame is there: the placement
// runs again then, with the frame, unless the window has moved meanwhile.
void GtkWindowImpl::placeAfterMap() {
    if (!pendingPlacement_) return;
    PlacementInput in = *pendingPlacement_;
    pendingPlacement_.reset();
    GdkWindow* gdk = gdkWindow();
    if (!gdk) return;
    if (gdk_window_get_state(gdk) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) return;
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    int originX = 0, originY = 0;
    gdk_window_get_origin(gdk, &originX, &originY);
    const int clientWidth = gdk_window_get_width(gdk);
    const int frameWidth = frame.width - clientWidth, frameTop = originY - frame.y;
    if (frameWidth <= 0 && frameTop <= 0) return;
    const int s = scale();
    in.frameWidth = frameWidth * s;
    in.frameTop = frameTop * s;
    const auto placed = placeWindow(in);
    const int width = std::max(1, roundToInt(placed.inner.width / static_cast<double>(s)));
    const int height = std::max(1, roundToInt(placed.inner.height / static_cast<double>(s)));
    int currentWidth = 0, currentHeight = 0;
    gtk_window_get_size(window_, &currentWidth, &currentHeight);
    if (width != currentWidth || height != currentHeight) gtk_window_resize(window_, width, height);
    if (placed.outer)
        gtk_window_move(window_, roundToInt(placed.outer->x / static_cast<double>(s)),
                        roundToInt(placed.outer->y / static_cast<double>(s)));
}

// ---- theme -----------------------------------------------------------------------

Theme GtkWindowImpl::desktopTheme() const {
    if (!settings_) return Theme::Light;
    gboolean preferDark = FALSE;
    gchar* name = nullptr;
    g_object_get(settings_, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &name, nullptr);
    const char* env = std::getenv("GTK_THEME");
    Theme theme = gtkDesktopTheme(name ? name : "", preferDark, env ? env : "");
    g_free(name);
    return theme;
}

// Window managers that draw dark frames read the variant from the X11 window
// (the property GTK itself sets from the process-wide dark preference). It is
// the one per-window theme X11 offers: the widgets inside the window and the
// page's preferred colour scheme follow the process-wide GTK settings.
void GtkWindowImpl::applyThemeVariant() {
    GdkWindow* gdk = gdkWindow();
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return;
    static char dark[] = "dark", light[] = "light";
    char* variant = nullptr;
    if (forcedTheme_) variant = *forcedTheme_ == Theme::Dark ? dark : light;
    else if (followedTheme_ == Theme::Dark) variant = dark;
    gdk_x11_window_set_theme_variant(gdk, variant);
}

void GtkWindowImpl::desktopThemeChanged() {
    const Theme desktop = desktopTheme();
    const auto change = desktopThemeChange(forcedTheme_, currentTheme(), desktop);
    followedTheme_ = desktop;
    applyThemeVariant();  // GTK has just written its own
    if (change) {
        WindowEvent e{WindowEvent::Kind::ThemeChanged};
        e.theme = *change;
        emit(e);
    }
}

// ---- menu bar --------------------------------------------------------------------

void GtkWindowImpl::setMenuBar(GtkWidget* bar) {
    if (!content_ || bar == menuBar_) return;
    if (menuBar_) {
        GtkWidget* old = menuBar_;
        menuBar_ = nullptr;
        g_signal_handlers_disconnect_by_data(old, this);
        gtk_container_remove(GTK_CONTAINER(content_), old);
    }
    if (!bar) return;
    gtk_box_pack_start(GTK_BOX(content_), bar, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(content_), bar, 0);
    gtk_widget_show(bar);
    menuBar_ = bar;
    // The bar may also go by being destroyed.
    g_signal_connect(bar, "destroy", G_CALLBACK(+[](GtkWidget* gone, gpointer data) {
                         auto* self = static_cast<GtkWindowImpl*>(data);
                         if (self->menuBar_ == gone) self->menuBar_ = nullptr;
                     }),
                     this);
}

// ---- events ----------------------------------------------------------------------

std::uint64_t GtkWindowImpl::addListener(WindowEventListener listener) {
    std::uint64_t id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void GtkWindowImpl::emit(const WindowEvent& event) {
    // A listener may add listeners; iterate over a copy.
    auto listeners = listeners_;
    for (auto& [_, listener] : listeners) listener(event);
}

void GtkWindowImpl::close() {
    if (!window_ || destroyed_) return;
    if (closeRequestAllowed([this](const WindowEvent& event) { emit(event); })) destroy();
}

void GtkWindowImpl::destroy() {
    if (!window_ || destroyed_) return;
    gtk_widget_destroy(GTK_WIDGET(window_));
}

gboolean GtkWindowImpl::onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    // A window that may not be closed ignores the window manager's request.
    if (self->closable_) self->close();
    return TRUE;  // closing is decided above
}

void GtkWindowImpl::onDestroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    if (self->destroyed_) return;
    self->destroyed_ = true;
    self->disconnectSettings();
    self->emit(WindowEvent{WindowEvent::Kind::Destroyed});
    self->window_ = nullptr;
    if (self->menuBar_) g_signal_handlers_disconnect_by_data(self->menuBar_, self);
    self->content_ = nullptr;
    self->menuBar_ = nullptr;
    self->table_.windowDestroyed(self);
}

gboolean GtkWindowImpl::onConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    if (!gtk_widget_get_realized(widget)) return FALSE;
    const int s = self->scale();
    const PhysicalSize size{static_cast<std::uint32_t>(std::max(0, event->width) * s),
                            static_cast<std::uint32_t>(std::max(0, event->height) * s)};
    const PhysicalPosition position = self->outerPosition();
    if (size != self->lastSize_) {
        self->lastSize_ = size;
        WindowEvent e{WindowEvent::Kind::Resized};
        e.size = size;
        self->emit(e);
    }
    if (position != self->lastPosition_) {
        self->lastPosition_ = position;
        WindowEvent e{WindowEvent::Kind::Moved};
        e.position = position;
        self->emit(e);
    }
    return FALSE;
}

gboolean GtkWindowImpl::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    // The window manager may change the stacking itself (its window menu).
    if (event->changed_mask & GDK_WINDOW_STATE_ABOVE)
        self->alwaysOnTop_ = (event->new_window_state & GDK_WINDOW_STATE_ABOVE) != 0;
    if (event->changed_mask & GDK_WINDOW_STATE_BELOW)
        self->alwaysOnBottom_ = (event->new_window_state & GDK_WINDOW_STATE_BELOW) != 0;
    return FALSE;
}

gboolean GtkWindowImpl::onMap(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    if (self->restoreFocusOnMap_) {
        // Only the first showing goes without focus; later ones take it.
        self->restoreFocusOnMap_ = false;
        gtk_window_set_focus_on_map(self->window_, TRUE);
    }
    self->placeAfterMap();
    return FALSE;
}

void GtkWindowImpl::onActive(GObject*, GParamSpec*, gpointer data) {
    // A request for attention ends when the window comes to the front.
    auto* self = static_cast<GtkWindowImpl*>(data);
    if (gtk_window_is_active(self->window_) && gtk_window_get_urgency_hint(self->window_))
        gtk_window_set_urgency_hint(self->window_, FALSE);
}

void GtkWindowImpl::onRealize(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    self->applyFunctions();
    self->applyThemeVariant();
    self->applyCursor();
}

void GtkWindowImpl::onScaleFactor(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    // A change of the text scale resizes nothing (the window keeps its
    // pixels, the engine zooms the page): it is reported all the same.
    const double s = self->scaleFactor();
    if (s == self->lastScale_) return;
    self->lastScale_ = s;
    WindowEvent e{WindowEvent::Kind::ScaleFactorChanged};
    e.scaleFactor = s;
    e.size = self->innerSize();
    self->emit(e);
}

void GtkWindowImpl::onDesktopTheme(GObject*, GParamSpec*, gpointer data) {
    static_cast<GtkWindowImpl*>(data)->desktopThemeChanged();
}

}  // namespace pelo::host::gtk
