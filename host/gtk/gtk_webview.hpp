#pragma once
// The WebKit web view of a GTK window (UI thread only).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "host/host.hpp"

namespace pelo::context {
struct WindowSettings;
}  // namespace pelo::context

namespace pelo::host::gtk {

class GtkWindowImpl;

// What a window needs from the runtime that owns it.
class WindowTable {
public:
    virtual ~WindowTable() = default;
    virtual WebKitWebContext* webContextFor(const std::optional<std::string>& folder, bool incognito) = 0;
    virtual std::string identifier() const = 0;
    virtual void windowDestroyed(GtkWindowImpl* window) = 0;
    virtual const PlatformForms& forms() const = 0;
};

using WindowEventSink = std::function<void(const WindowEvent&)>;

// Registers the dispatcher of a custom scheme on a web context (once per
// scheme and context) and marks the scheme secure.
void registerScheme(WebKitWebContext* context, const std::string& scheme);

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

    WebKitWebView* view() const { return view_; }
    void attach(WebKitWebView* view);
    void detach() { view_ = nullptr; }
    const WebViewSetup& setup() const { return setup_; }
    // Starts loading the first address.
    void load();

private:
    GtkWebViewImpl(std::string label, WebViewSetup setup, WindowEventSink sink)
        : label_(std::move(label)), setup_(std::move(setup)), sink_(std::move(sink)) {}

    std::string label_;
    WebViewSetup setup_;
    WindowEventSink sink_;
    WebKitWebView* view_ = nullptr;
};

}  // namespace pelo::host::gtk
