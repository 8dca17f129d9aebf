#pragma once
// The WebKit web view of a GTK window (UI thread only).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "host/common/file_drag.hpp"
#include "host/seam/host.hpp"

namespace pelo::context {
struct WindowSettings;
}  // namespace pelo::context

namespace pelo::host::gtk {

class GtkWindowImpl;

// What a window needs from the runtime that owns it.
class WindowTable {
public:
    virtual ~WindowTable() = default;
    // The web context of a profile (its folder, stored or private), made when
    // no live web view uses it yet; a new reference the caller releases once
    // its web view holds the context. nullptr when none can be made.
    virtual WebKitWebContext* webContextFor(const std::optional<std::string>& folder, bool incognito) = 0;
    virtual std::string identifier() const = 0;
    virtual void windowDestroyed(GtkWindowImpl* window) = 0;
    virtual const PlatformForms& forms() const = 0;
};

using WindowEventSink = std::function<void(const WindowEvent&)>;

// Registers the dispatcher of a custom scheme on a web context (once per
// scheme and context) and marks the scheme secure.
void registerScheme(WebKitWebContext* context, const std::string& scheme);

// Opens the print dialog of `view`'s page, as the page's window.print() does,
// once the current event is over (UI thread).
void openPrintDialog(WebKitWebView* view);

// The web view of one window. Positions and sizes are physical pixels
// relative to the area the window gives its content (below a menu bar, if
// any). The view fills that area unless a position or size was set; with
// auto-resize on (the default) the next change of the area's size makes it
// fill the area again. A view reaching past the right or bottom edge is
// clipped there; a negative position is reported as set but drawn at 0.
class GtkWebViewImpl final : public WebView, public std::enable_shared_from_this<GtkWebViewImpl> {
public:
    // Builds the web view of a window from its settings; the window puts
    // view() into its client area and then calls load(). `sink` receives the
    // window events that start in the web view (focus, file drags).
    static Result<std::shared_ptr<GtkWebViewImpl>> create(WindowTable& table, const context::WindowSettings& settings,
                                                          WebViewSetup setup, WindowEventSink sink);
    ~GtkWebViewImpl() override;

    const std::string& label() const override { return label_; }
    void evaluateScript(std::string script) override;
    std::string url() const override;

    Result<PhysicalPosition> position() const override;
    Result<PhysicalSize> size() const override;
    Result<void> setPosition(PhysicalPosition position) override;
    Result<void> setSize(PhysicalSize size) override;
    Result<void> setAutoResize(bool on) override;
    Result<void> setZoom(double factor) override;
    Result<void> setBackgroundColor(const context::Color* color) override;
    Result<void> setFocus() override;
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> close() override;
    Result<void> print() override;
    Result<void> clearAllBrowsingData() override;

    WebKitWebView* view() const { return view_; }
    const WebViewSetup& setup() const { return setup_; }
    // Starts loading the first address.
    void load();

private:
    GtkWebViewImpl(std::string label, WebViewSetup setup, WindowEventSink sink);
    void attach(WebKitWebView* view, const context::WindowSettings& settings);
    void detach();
    int scale() const;
    Result<void> requireView() const;

    friend struct ViewSignals;

    std::string label_;
    WebViewSetup setup_;
    WindowEventSink sink_;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;

    // Placement inside the content area.
    bool autoResize_ = true;
    bool placed_ = false;  // a position or size was set
    PhysicalPosition placedAt_{};
    PhysicalSize placedSize_{};
    GtkAllocation slot_{};        // the content area, as last given to the view
    bool haveSlot_ = false;

    // The document the view shows: its address (what posted messages are
    // credited to), whether a load is pending, whether the close was told.
    std::string documentUrl_;
    bool loading_ = false;
    bool closedReported_ = false;

    // The focus tracker of the window: whether this view holds its focus.
    bool holdsFocus_ = false;

    // Zoom keys and Ctrl+wheel.
    double wheelZoom_ = 0;  // accumulated smooth-scroll distance

    // File drags from other programs.
    FileDragTracker drag_;
    GdkDragContext* dragContext_ = nullptr;  // the drag the tracker follows (a reference)
    guint dropTime_ = 0;
    guint leaveSource_ = 0;

    friend void allocateView(GtkWidget* widget, GtkAllocation* slot);
};

}  // namespace pelo::host::gtk
