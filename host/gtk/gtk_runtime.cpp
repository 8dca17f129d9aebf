#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "base/log.hpp"
#include "context/icon.hpp"
#include "context/window_settings.hpp"
#include "host/gtk/gtk_downloads.hpp"
#include "host/gtk/gtk_host.hpp"
#include "host/gtk/gtk_menu.hpp"
#include "host/gtk/gtk_monitor.hpp"
#include "host/gtk/gtk_window.hpp"
#include "host/common/platform_forms.hpp"
#include "host/common/profile.hpp"
#include "host/gtk/gtk_page_setup.hpp"
#include "host/gtk/gtk_permissions.hpp"
#include "host/common/window_list.hpp"

namespace pelo::host::gtk {

PlatformForms platformForms() { return linuxPlatformForms(); }

namespace {

constexpr const char* kLoopClosed = "the event loop has been closed";

// Runs a function once from a GLib source and frees it either way: after
// running it, or when the source is removed without running.
gboolean runOnce(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}
void freeFunction(gpointer data) { delete static_cast<std::function<void()>*>(data); }

class GtkRuntime final : public Runtime, public WindowTable {
public:
    explicit GtkRuntime(GtkOptions options) : options_(std::move(options)), forms_(platformForms()) {
        uiThread_ = std::this_thread::get_id();
        // Every window of this runtime is a GtkWindowImpl.
        GtkMenuHooks hooks;
        hooks.nativeWindow = [](Window& w) -> GtkWindow* { return static_cast<GtkWindowImpl&>(w).native(); };
        hooks.setMenuBar = [](Window& w, GtkWidget* bar) { static_cast<GtkWindowImpl&>(w).setMenuBar(bar); };
        hooks.windows = [this] { return windows(); };
        hooks.quit = [this] { exit(0); };
        menus_ = createMenuHost(std::move(hooks));
    }

    ~GtkRuntime() override {
        close();
        destroyWindows();
    }

    const PlatformForms& platform() const override { return forms_; }

    // Work from any thread goes into one queue, guarded by our own mutex,
    // which a single idle source of the loop drains: the hand-over to the UI
    // thread is the mutex (which the sanitizers see), and whatever the loop
    // has not run when it ends is still in our hands to release.
    Result<void> post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        if (closed_) return fail(kLoopClosed);
        enqueueLocked(std::move(work));
        return {};
    }

    bool onUiThread() const override { return std::this_thread::get_id() == uiThread_; }

    Result<Window*> createWindow(const context::WindowSettings& settings, const context::Icon& defaultIcon,
                                 WebViewSetup webview) override {
        return windows_.create(
            settings.label, [&] { return GtkWindowImpl::create(*this, settings, defaultIcon, std::move(webview)); },
            menus_.get());
    }

    Window* findWindow(const std::string& label) override { return windows_.find(label); }

    MenuHost* menus() override { return menus_.get(); }

    std::vector<Window*> windows() override { return windows_.all(); }

    Result<std::vector<Monitor>> availableMonitors() const override {
        GdkDisplay* display = gdk_display_get_default();
        if (!display) return fail("failed to get monitor");
        return monitorRecords(display);
    }

    Result<PhysicalPosition> cursorPosition() const override {
        GdkDisplay* display = gdk_display_get_default();
        if (!display) return fail("failed to get monitor");
        return pointerPosition(display);
    }

    Result<int> run(std::function<Result<void>()> onReady) override {
        Result<void> setup{};
        auto ready = new std::function<void()>([&] {
            setup = onReady();
            if (!setup) quit();
        });
        g_idle_add_full(G_PRIORITY_HIGH, runOnce, ready, freeFunction);
        running_ = true;
        gtk_main();
        running_ = false;
        // Whatever is still queued never runs: released now, it fails the
        // calls that wait for it, and every later post fails too.
        close();
        if (!setup) return std::unexpected(setup.error());
        return exitCode_.load();
    }

    void exit(int code) override {
        exitCode_ = code;
        (void)post([this] { quit(); });
    }

    void close() override {
        std::deque<std::function<void()>> pending;
        guint source = 0;
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            pending.swap(queue_);
            source = std::exchange(drainSource_, 0u);
        }
        if (source) g_source_remove(source);
        // Outside the lock: what the work captured may post (which fails
        // now) or hold the promise of a thread waiting in call().
        pending.clear();
    }

    void destroyWindows() override {
        // Taken out of the table first, so that nothing met while they go
        // finds them; each disconnects its handlers before its widgets go.
        auto windows = windows_.takeAll();
        windows.clear();
        auto graveyard = std::exchange(graveyard_, {});
        graveyard.clear();
    }

    // WindowTable
    WebKitWebContext* webContextFor(const std::optional<std::string>& folder, bool incognito) override;
    std::string identifier() const override { return options_.identifier; }
    void windowDestroyed(GtkWindowImpl* window) override {
        if (std::shared_ptr<GtkWindowImpl> keep = windows_.take(window)) {
            // The record goes after its signal handlers have returned.
            std::lock_guard lock(mutex_);
            if (closed_)
                graveyard_.push_back(std::move(keep));
            else
                enqueueLocked([keep] {});
        }
        if (windows_.empty()) exit(0);
    }
    const PlatformForms& forms() const override { return forms_; }

private:
    void enqueueLocked(std::function<void()> work) {
        queue_.push_back(std::move(work));
        if (!drainSource_) drainSource_ = g_idle_add_full(G_PRIORITY_DEFAULT, drainQueue, this, nullptr);
    }

    // UI thread: ends the loop. Work queued behind the request stays queued
    // and is released when the loop has ended, unrun.
    void quit() {
        if (!running_) return;
        {
            std::lock_guard lock(mutex_);
            if (quitting_) return;
            quitting_ = true;
        }
        gtk_main_quit();
    }

    static gboolean drainQueue(gpointer self) { return static_cast<GtkRuntime*>(self)->drain(); }

    // Runs the work that was queued when this pass began (later work waits
    // for the next pass, so the loop's own events are not starved), one job
    // at a time and never once the loop is ending.
    gboolean drain() {
        std::size_t count = 0;
        {
            std::lock_guard lock(mutex_);
            count = queue_.size();
        }
        for (; count > 0; --count) {
            std::function<void()> work;
            {
                std::lock_guard lock(mutex_);
                if (quitting_ || queue_.empty()) break;
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            try {
                work();
            } catch (const std::exception& e) {
                // Nothing may unwind through the loop.
                logRecord(LogLevel::Error, std::string("work posted to the event loop failed: ") + e.what());
            } catch (...) {
                logRecord(LogLevel::Error, "work posted to the event loop failed");
            }
        }
        std::lock_guard lock(mutex_);
        if (!queue_.empty() && !quitting_) return G_SOURCE_CONTINUE;
        drainSource_ = 0;
        return G_SOURCE_REMOVE;
    }

    GtkOptions options_;
    PlatformForms forms_;
    std::thread::id uiThread_;
    std::mutex mutex_;  // guards the queue and the flags below it
    std::deque<std::function<void()>> queue_;
    guint drainSource_ = 0;
    bool closed_ = false;    // no work accepted any more
    bool quitting_ = false;  // the loop is ending: queued work stays unrun
    bool running_ = false;   // UI thread only
    std::atomic<int> exitCode_{0};
    WindowList<GtkWindowImpl> windows_;
    // Windows destroyed once the loop had ended, released with the others.
    std::vector<std::shared_ptr<GtkWindowImpl>> graveyard_;
    // The live web contexts by profile key (see webContextFor). Their web
    // views hold them; an entry goes when its context is finalized, which
    // may be after the runtime (the table lives as long as either).
    using ContextTable = std::map<std::string, WebKitWebContext*>;
    std::shared_ptr<ContextTable> contexts_ = std::make_shared<ContextTable>();
    // After the windows: goes first, leaving the bars in their windows.
    std::unique_ptr<GtkMenuHost> menus_;
};

WebKitWebContext* GtkRuntime::webContextFor(const std::optional<std::string>& folder, bool incognito) {
    // One context per directory, however its path is spelled ("a/b", "a/b/",
    // "a/./b" or a symbolic link to it): two data managers on one directory
    // would write the same cookie database. A private profile is one per
    // directory too, apart from the stored one: private web views of two
    // folders share no cookies, and each has its own proxy.
    std::string key;
    if (folder) {
        std::error_code error;
        std::filesystem::path path = std::filesystem::weakly_canonical(*folder, error);
        if (error) path = std::filesystem::path(*folder).lexically_normal();
        key = path.string();
        while (key.size() > 1 && key.back() == '/') key.pop_back();
    }
    key = (incognito ? "private:" : "stored:") + key;
    if (auto it = contexts_->find(key); it != contexts_->end())
        return WEBKIT_WEB_CONTEXT(g_object_ref(it->second));
    WebKitWebsiteDataManager* data = nullptr;
    if (incognito) {
        data = webkit_website_data_manager_new_ephemeral();
    } else if (folder) {
        g_mkdir_with_parents(folder->c_str(), 0700);
        std::string dataDir = *folder + "/data", cacheDir = *folder + "/cache";
        data = webkit_website_data_manager_new("base-data-directory", dataDir.c_str(), "base-cache-directory",
                                               cacheDir.c_str(), nullptr);
        // Cookies are kept only in memory unless given a file of their own.
        g_mkdir_with_parents(dataDir.c_str(), 0700);
        std::string cookies = dataDir + "/cookies.sqlite";
        webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                                     cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    } else {
        data = webkit_website_data_manager_new(nullptr);
    }
    // Every document of a web view runs in the one web process of its
    // context, also across sites: a message the page posts and the commit
    // of the next document then come in the order they were sent, which is
    // what crediting messages to the committed document rests on (the web
    // view). Process swapping is off by default in this API; it is said here
    // so that it stays off.
    WebKitWebContext* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                                "process-swap-on-cross-site-navigation-enabled",
                                                                FALSE, nullptr));
    g_object_unref(data);
    handleDownloads(context);
    enableSpellChecking(context);
    handlePermissions(context, folder, incognito);
    // The entry goes with the context, that is with its last web view.
    struct Entry {
        std::shared_ptr<ContextTable> table;
        std::string key;
    };
    g_object_weak_ref(
        G_OBJECT(context),
        [](gpointer data, GObject*) {
            std::unique_ptr<Entry> entry(static_cast<Entry*>(data));
            entry->table->erase(entry->key);
        },
        new Entry{contexts_, key});
    (*contexts_)[key] = context;
    return context;
}

}  // namespace

Result<std::unique_ptr<Runtime>> createRuntime(GtkOptions options) {
    if (!gtk_init_check(nullptr, nullptr)) return fail("failed to initialise GTK: cannot open the display");
    return std::unique_ptr<Runtime>(new GtkRuntime(std::move(options)));
}

}  // namespace pelo::host::gtk
