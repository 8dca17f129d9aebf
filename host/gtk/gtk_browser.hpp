#pragma once
// What a browser gives a person that WebKitGTK leaves to its host (UI thread
// only): a browser's keys (find, print, reload, history; the mouse's back
// and forward buttons), a find bar over the page, the shell's own pages for
// a failed load and for a web process that ended, a bar over a page that
// stopped answering, and a context menu without what cannot work here. The
// rules are host/browser's; this file draws them and wires them to the
// engine.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace pelo::host::gtk {

// The widget names of the bars, for whoever looks for them.
inline constexpr const char* kFindBarName = "pelo-find-bar";
inline constexpr const char* kFindEntryName = "pelo-find-entry";
inline constexpr const char* kFindCountName = "pelo-find-count";
inline constexpr const char* kFindPreviousName = "pelo-find-previous";
inline constexpr const char* kFindNextName = "pelo-find-next";
inline constexpr const char* kFindCloseName = "pelo-find-close";
inline constexpr const char* kUnresponsiveBarName = "pelo-unresponsive";
inline constexpr const char* kUnresponsiveWaitName = "pelo-unresponsive-wait";
inline constexpr const char* kUnresponsiveReloadName = "pelo-unresponsive-reload";

// Gives the web view `view` of `window` a browser's parts. `area` is the
// overlay the view fills (gtk_downloads.hpp's downloadArea): the bars lie
// over the page, which keeps its whole area. `ownSchemes` are the web
// view's custom schemes, whose failed loads keep the web view's own page.
// The parts go with the area.
void addBrowserParts(GtkWindow* window, GtkOverlay* area, WebKitWebView* view, std::vector<std::string> ownSchemes);

}  // namespace pelo::host::gtk
