#pragma once
// GTK top-level windows (UI thread only).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "host/gtk/gtk_webview.hpp"
#include "host/host.hpp"

namespace pelo::context {
struct WindowSettings;
struct Icon;
}  // namespace pelo::context

namespace pelo::host::gtk {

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

    void emit(const WindowEvent& event);
    GtkWindow* native() const { return window_; }

private:
    GtkWindowImpl(WindowTable& table, std::string label) : table_(table), label_(std::move(label)) {}
    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
    static void onDestroy(GtkWidget*, gpointer self);
    static gboolean onConfigure(GtkWidget*, GdkEventConfigure*, gpointer self);

    WindowTable& table_;
    std::string label_;
    GtkWindow* window_ = nullptr;
    std::shared_ptr<GtkWebViewImpl> webview_;
    std::map<std::uint64_t, WindowEventListener> listeners_;
    std::uint64_t nextListener_ = 1;
    PhysicalSize lastSize_{};
    PhysicalPosition lastPosition_{};
    bool destroyed_ = false;
};

}  // namespace pelo::host::gtk
