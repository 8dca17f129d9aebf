#pragma once
// What the Linux host turns on in WebKitGTK that a browser has on by itself
// (UI thread only): the Storage API, spell checking in the person's
// languages, and a name for the web view that screen readers announce.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace pelo::host::gtk {

// Turns on spell checking for every web view of a context, in the languages
// of the locale (host/browser/page_settings.hpp); once per context.
void enableSpellChecking(WebKitWebContext* context);

// Turns on the features of a web view's settings that WebKitGTK leaves off:
// navigator.storage (estimate, persist, persisted).
void enablePageFeatures(WebKitSettings* settings);

// Names the web view for screen readers after its page's title, following
// its changes (the product's name while there is none).
void nameForScreenReaders(WebKitWebView* view);

}  // namespace pelo::host::gtk
