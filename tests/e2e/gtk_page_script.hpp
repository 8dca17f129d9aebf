#pragma once
// What the GTK web view tests share beyond the loop: running a script in a
// test's page, and fresh XDG folders for a test program.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace pelo::gtktest {

// A script started in a page: done once the engine answered, with the
// script's value as text, or "script failed: ..." when it could not run.
struct PageScript {
    bool done = false;
    std::string text;
};

// Starts `body`, the body of an async function (it may await and return),
// in the page of `view`. The outcome is shared with the engine's answer, so
// a caller that stops waiting leaves nothing for the answer to write over.
inline std::shared_ptr<PageScript> startPageScript(WebKitWebView* view, const std::string& body) {
    auto outcome = std::make_shared<PageScript>();
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* held = static_cast<std::shared_ptr<PageScript>*>(data);
            PageScript& out = **held;
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value) {
                gchar* text = jsc_value_to_string(value);
                out.text = text ? text : "";
                g_free(text);
                g_object_unref(value);
            } else {
                out.text = std::string("script failed: ") + (error ? error->message : "?");
                if (error) g_error_free(error);
            }
            out.done = true;
            delete held;
        },
        new std::shared_ptr<PageScript>(outcome));
    return outcome;
}

// Makes a fresh folder under $E2E_TMP (else /tmp) named after `prefix`,
// with data/ and cache/ in it, and points XDG_DATA_HOME and XDG_CACHE_HOME
// there, before GLib reads them. The folder, or "" when none can be made.
inline std::string useFreshXdgFolders(const char* prefix) {
    const char* tmp = std::getenv("E2E_TMP") ? std::getenv("E2E_TMP") : "/tmp";
    std::string base = std::string(tmp) + "/" + prefix + "-XXXXXX";
    if (!g_mkdtemp(base.data())) {
        std::perror("mkdtemp");
        return {};
    }
    for (const char* dir : {"/data", "/cache"}) g_mkdir_with_parents((base + dir).c_str(), 0700);
    g_setenv("XDG_DATA_HOME", (base + "/data").c_str(), TRUE);
    g_setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), TRUE);
    return base;
}

}  // namespace pelo::gtktest
