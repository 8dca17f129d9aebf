#include "host/gtk/gtk_window.hpp"

#include "host/gtk/gtk_webview.hpp"

#include "context/icon.hpp"
#include "context/window_settings.hpp"

namespace pelo::host::gtk {

// ---- window ----------------------------------------------------------------------

Result<std::shared_ptr<GtkWindowImpl>> GtkWindowImpl::create(WindowTable& table, const context::WindowSettings& settings,
                                                             const context::Icon& defaultIcon, WebViewSetup setup) {
    std::shared_ptr<GtkWindowImpl> self(new GtkWindowImpl(table, settings.label));
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!widget) return fail("failed to create window");
    self->window_ = GTK_WINDOW(widget);
    GtkWindow* window = self->window_;

    gtk_window_set_title(window, settings.title.c_str());
    const int width = static_cast<int>(settings.width + 0.5), height = static_cast<int>(settings.height + 0.5);
    gtk_window_set_default_size(window, width, height);
    if (settings.minWidth || settings.minHeight) {
        GdkGeometry hints{};
        hints.min_width = settings.minWidth ? static_cast<int>(*settings.minWidth + 0.5) : 0;
        hints.min_height = settings.minHeight ? static_cast<int>(*settings.minHeight + 0.5) : 0;
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (!defaultIcon.rgba.empty()) {
        GBytes* bytes = g_bytes_new(defaultIcon.rgba.data(), defaultIcon.rgba.size());
        GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(defaultIcon.width),
                                                    static_cast<int>(defaultIcon.height),
                                                    static_cast<int>(defaultIcon.width * 4));
        gtk_window_set_icon(window, icon);
        g_object_unref(icon);
        g_bytes_unref(bytes);
    }
    if (settings.center) {
        GdkDisplay* display = gtk_widget_get_display(widget);
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        if (!monitor) monitor = gdk_display_get_monitor(display, 0);
        if (monitor) {
            GdkRectangle area;
            gdk_monitor_get_workarea(monitor, &area);
            gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
        }
    }

    // The web view fills the client area.
    auto webview = GtkWebViewImpl::create(table, settings, std::move(setup),
                                          [raw = self.get()](const WindowEvent& e) { raw->emit(e); });
    if (!webview) {
        gtk_widget_destroy(widget);
        self->window_ = nullptr;
        return std::unexpected(webview.error());
    }
    self->webview_ = std::move(*webview);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(self->webview_->view()));

    g_signal_connect(widget, "delete-event", G_CALLBACK(onDelete), self.get());
    g_signal_connect(widget, "destroy", G_CALLBACK(onDestroy), self.get());
    g_signal_connect(widget, "configure-event", G_CALLBACK(onConfigure), self.get());

    self->webview_->load();
    gtk_widget_show_all(widget);
    gtk_widget_grab_focus(GTK_WIDGET(self->webview_->view()));
    return self;
}

GtkWindowImpl::~GtkWindowImpl() {
    if (!destroyed_ && window_) {
        destroyed_ = true;
        gtk_widget_destroy(GTK_WIDGET(window_));
    }
}

double GtkWindowImpl::scaleFactor() const {
    return window_ ? gtk_widget_get_scale_factor(GTK_WIDGET(window_)) : 1.0;
}

PhysicalSize GtkWindowImpl::innerSize() const {
    if (!window_) return {};
    int w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    return {static_cast<std::uint32_t>(w * scale), static_cast<std::uint32_t>(h * scale)};
}

PhysicalSize GtkWindowImpl::outerSize() const {
    GdkWindow* gdk = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
    if (!gdk) return innerSize();
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    return {static_cast<std::uint32_t>(frame.width * scale), static_cast<std::uint32_t>(frame.height * scale)};
}

PhysicalPosition GtkWindowImpl::innerPosition() const {
    GdkWindow* gdk = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
    if (!gdk) return {};
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    return {x * scale, y * scale};
}

PhysicalPosition GtkWindowImpl::outerPosition() const {
    GdkWindow* gdk = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
    if (!gdk) return {};
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    return {frame.x * scale, frame.y * scale};
}

std::string GtkWindowImpl::title() const {
    const char* t = window_ ? gtk_window_get_title(window_) : nullptr;
    return t ? t : "";
}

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
    CloseSignal signal;
    WindowEvent event{WindowEvent::Kind::CloseRequested};
    event.closeSignal = &signal;
    emit(event);
    if (!signal.prevented()) destroy();
}

void GtkWindowImpl::destroy() {
    if (!window_ || destroyed_) return;
    gtk_widget_destroy(GTK_WIDGET(window_));
}

gboolean GtkWindowImpl::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkWindowImpl*>(self)->close();
    return TRUE;  // closing is decided above
}

void GtkWindowImpl::onDestroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    if (self->destroyed_) return;
    self->destroyed_ = true;
    self->emit(WindowEvent{WindowEvent::Kind::Destroyed});
    self->window_ = nullptr;
    self->table_.windowDestroyed(self);
}

gboolean GtkWindowImpl::onConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    if (!gtk_widget_get_realized(widget)) return FALSE;
    PhysicalSize size = self->innerSize();
    PhysicalPosition position = self->outerPosition();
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

}  // namespace pelo::host::gtk
