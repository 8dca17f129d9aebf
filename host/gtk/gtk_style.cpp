/*
 * Turns CSS text into a screen-wide style provider, using a process-lifetime set to skip repeats.
 */
#include "host/gtk/gtk_style.hpp"

#include <set>

namespace pelo::host::gtk {

void addScreenStyleOnce(const char* css) {
    // Compares addresses, not text: equal sheets at two addresses are both added.
    static auto* added = new std::set<const char*>;
    if (added->contains(css)) return;
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) return;
    // Recorded only after the screen check, so a call made too early can be retried.
    added->insert(css);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen holds its own reference.
    g_object_unref(provider);
}

}  // namespace pelo::host::gtk
