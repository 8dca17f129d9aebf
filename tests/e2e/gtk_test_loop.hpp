#pragma once
// What the GTK host tests share: running the main loop until a condition
// holds, and a test main that needs a display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace pelo::gtktest {

// Runs the main loop until `done` or the time is up.
inline bool pumpUntil(const std::function<bool()>& done, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        g_usleep(2000);
    }
    return true;
}

// The widgets below `root` (itself included) that carry the widget name `name`.
inline std::vector<GtkWidget*> namedWidgets(GtkWidget* root, const char* name) {
    std::vector<GtkWidget*> out;
    std::function<void(GtkWidget*)> collect = [&](GtkWidget* widget) {
        if (g_strcmp0(gtk_widget_get_name(widget), name) == 0) out.push_back(widget);
        if (!GTK_IS_CONTAINER(widget)) return;
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child; child = child->next) collect(GTK_WIDGET(child->data));
        g_list_free(children);
    };
    collect(root);
    return out;
}

inline int runAllTests(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}

}  // namespace pelo::gtktest
