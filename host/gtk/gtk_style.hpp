#pragma once
// The shell's own look for the widgets it lays over pages (UI thread only).
#include <gtk/gtk.h>

namespace pelo::host::gtk {

// Adds the style sheet `css` (a string that lives for the whole program) to
// the default screen once; nothing while there is no screen yet.
void addScreenStyleOnce(const char* css);

}  // namespace pelo::host::gtk
