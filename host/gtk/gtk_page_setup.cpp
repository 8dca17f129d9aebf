/*
 * Sets up WebKitGTK objects that the caller passes in, and keeps no state of its own. Spell
 * checking goes on a whole context and storage features on one settings object, each in a single
 * pass; the accessible name is set at once and then follows the view's title through a signal
 * connection.
 */
#include "host/gtk/gtk_page_setup.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/browser/page_settings.hpp"

namespace pelo::host::gtk {

void enableSpellChecking(WebKitWebContext* context) {
    const auto languages = spellingLanguages([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    });
    std::vector<const gchar*> list;
    for (const auto& language : languages) list.push_back(language.c_str());
    // The null ends the array. The pointers borrow from `languages`, which therefore has to live
    // until the call below.
    list.push_back(nullptr);
    // Languages without a dictionary on this machine are left out by the
    // engine; with none at all nothing is marked.
    webkit_web_context_set_spell_checking_languages(context, list.data());
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

void enablePageFeatures(WebKitSettings* settings) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0, n = webkit_feature_list_get_length(features); i < n; ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        const char* id = webkit_feature_get_identifier(feature);
        if (g_strcmp0(id, "StorageAPI") == 0 || g_strcmp0(id, "StorageAPIEstimate") == 0)
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
    webkit_feature_list_unref(features);
}

namespace {

void titleChanged(WebKitWebView* view, GParamSpec*, gpointer) {
    const gchar* title = webkit_web_view_get_title(view);
    const std::string name = webViewAccessibleName(title ? title : "");
    AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(view));
    // Setting the name only when it differs spares a change notice for the same text; g_strcmp0
    // also accepts an accessible without a name.
    if (accessible && g_strcmp0(atk_object_get_name(accessible), name.c_str()) != 0)
        atk_object_set_name(accessible, name.c_str());
}

}  // namespace

void nameForScreenReaders(WebKitWebView* view) {
    titleChanged(view, nullptr, nullptr);
    g_signal_connect(view, "notify::title", G_CALLBACK(titleChanged), nullptr);
}

}  // namespace pelo::host::gtk
