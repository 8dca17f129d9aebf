#pragma once
// GTK top-level windows (UI thread only).
//
// GTK measures in its own pixels; the seam speaks physical ones. On X11
// GTK's scale is a whole number, so a physical value becomes a GTK one by
// dividing by it (rounded) and a GTK one physical by multiplying. The scale
// factor the window reports is that number times the text scale (the font
// resolution / 96, gtk_monitor.hpp), which WebKitGTK zooms pages by: the
// logical sizes of a window's settings become GTK pixels by multiplying by
// the text scale, so that a logical pixel is a CSS pixel of the page.
//
// What X11 cannot show, the window accepts and ignores: taskbar progress,
// overlay icons, badge counts, content protection, background effects and
// the shadow switch (the compositor draws shadows, not the application).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "host/gtk/gtk_webview.hpp"
#include "host/seam/host.hpp"
#include "host/common/placement.hpp"

namespace pelo::context {
struct WindowSettings;
struct Icon;
struct Color;
struct WindowEffectsConfig;
}  // namespace pelo::context

namespace pelo::host::gtk {

// An RGBA image as a new pixbuf (a copy); nullptr when the pixels do not
// match the size.
GdkPixbuf* pixbufFromIcon(const context::Icon& icon);

class GtkWindowImpl final : public Window {
public:
    static Result<std::shared_ptr<GtkWindowImpl>> create(WindowTable& table, const context::WindowSettings& settings,
                                                         const context::Icon& defaultIcon, WebViewSetup setup);
    ~GtkWindowImpl() override;

    const std::string& label() const override { return label_; }
    WebView* webview() override { return webview_ && webview_->view() ? webview_.get() : nullptr; }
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
    Result<void> setVisibleOnAllWorkspaces(bool on) override;
    Result<void> setCursorGrab(bool on) override;
    Result<void> setCursorVisible(bool on) override;
    Result<void> setIgnoreCursorEvents(bool on) override;
    Result<void> setCursorIcon(CursorIcon icon) override;
    Result<void> setCursorPosition(PhysicalPosition at) override;
    Result<void> setSize(PhysicalSize size) override;
    Result<void> setSizeConstraints(const SizeConstraints& limits) override;
    Result<void> setPosition(PhysicalPosition at) override;
    Result<void> setBackgroundColor(const context::Color* color) override;
    Result<void> setTheme(std::optional<Theme> theme) override;
    Result<void> setEffects(const context::WindowEffectsConfig* effects) override;
    Result<void> requestUserAttention(std::optional<UserAttentionType> type) override;
    Result<void> setProgressBar(const ProgressBarState& state) override;
    Result<void> setBadgeCount(std::optional<std::int64_t> count) override;
    Result<void> setIcon(const context::Icon& icon) override;
    Result<void> setOverlayIcon(const context::Icon* icon) override;

    // Puts a menu bar above the web view; nullptr takes the current one out.
    // The window shows the bar itself (gtk_widget_show), not its items. A
    // bar taken out is released by the window: whoever wants to show it
    // again keeps a reference of its own. The bar is part of the client area,
    // so it takes its height from the web view.
    void setMenuBar(GtkWidget* bar);

    void emit(const WindowEvent& event);
    GtkWindow* native() const { return window_; }

private:
    // Client-area limits in logical pixels; nullopt: no limit on that side.
    struct LogicalLimits {
        std::optional<int> minWidth, minHeight, maxWidth, maxHeight;
    };

    GtkWindowImpl(WindowTable& table, std::string label) : table_(table), label_(std::move(label)) {}
    int scale() const;
    double textScale() const;
    GdkWindow* gdkWindow() const;
    Result<GdkWindow*> mappedGdkWindow(const char* operation) const;
    void applyGeometryHints();
    void applyFunctions();
    void applyCursor();
    void applyThemeVariant();
    Theme desktopTheme() const;
    Theme currentTheme() const { return forcedTheme_.value_or(followedTheme_); }
    void desktopThemeChanged();
    void placeAfterMap();
    void disconnectSettings();

    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
    static void onDestroy(GtkWidget*, gpointer self);
    static gboolean onConfigure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static gboolean onWindowState(GtkWidget*, GdkEventWindowState*, gpointer self);
    static gboolean onMap(GtkWidget*, GdkEvent*, gpointer self);
    static void onActive(GObject*, GParamSpec*, gpointer self);
    static void onRealize(GtkWidget*, gpointer self);
    static void onScaleFactor(GObject*, GParamSpec*, gpointer self);
    static void onDesktopTheme(GObject*, GParamSpec*, gpointer self);

    WindowTable& table_;
    std::string label_;
    GtkWindow* window_ = nullptr;
    GtkWidget* content_ = nullptr;  // vertical box: optional menu bar, then the web view in its download area
    GtkWidget* menuBar_ = nullptr;
    std::shared_ptr<GtkWebViewImpl> webview_;
    std::map<std::uint64_t, WindowEventListener> listeners_;
    std::uint64_t nextListener_ = 1;
    PhysicalSize lastSize_{};
    PhysicalPosition lastPosition_{};
    double lastScale_ = 1;
    GdkScreen* screen_ = nullptr;  // while its resolution is followed
    gulong resolutionHandler_ = 0;
    bool destroyed_ = false;

    // Flags the window keeps itself (X11 has no query for them).
    bool resizable_ = true;
    bool maximizable_ = true;
    bool minimizable_ = true;
    bool closable_ = true;
    bool alwaysOnTop_ = false;
    bool alwaysOnBottom_ = false;
    LogicalLimits limits_;

    // The centring placement, made again once the window manager's frame
    // is known (the frame counts in centring; before mapping it is unknown).
    std::optional<PlacementInput> pendingPlacement_;
    bool restoreFocusOnMap_ = false;

    std::optional<Theme> forcedTheme_;
    Theme followedTheme_ = Theme::Light;  // the desktop theme last seen
    gulong themeNameHandler_ = 0, preferDarkHandler_ = 0;
    GtkSettings* settings_ = nullptr;

    bool cursorVisible_ = true;
    CursorIcon cursorIcon_ = CursorIcon::Default;
    GtkCssProvider* background_ = nullptr;
};

}  // namespace pelo::host::gtk
