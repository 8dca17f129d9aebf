#pragma once
// Downloads on Linux (UI thread only). Every download of a web context goes
// into the user's Downloads folder under a plain name that no file there has
// yet (host/browser/downloads.hpp), and never overwrites one. The window holding the
// downloading web view shows each download in a notice over the page: its
// file name, its progress or failure, a button that opens the folder and one
// that closes the notice. A download whose web view or window is gone goes
// on without a notice.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace pelo::host::gtk {

// The widget names of the notices, for whoever looks for them.
inline constexpr const char* kDownloadListName = "pelo-downloads";        // the column of notices
inline constexpr const char* kDownloadRowName = "pelo-download";          // one download
inline constexpr const char* kDownloadFileName = "pelo-download-name";    // its file name
inline constexpr const char* kDownloadStatusName = "pelo-download-status"; // progress, end or failure
inline constexpr const char* kDownloadProgressName = "pelo-download-progress";
inline constexpr const char* kDownloadOpenName = "pelo-download-open";    // opens the folder
inline constexpr const char* kDownloadCloseName = "pelo-download-close";

// Takes over the downloads of a web context; once per context.
void handleDownloads(WebKitWebContext* context);

// The area a window shows its web view in: the view, with the notices of its
// downloads laid over its lower right corner (the view keeps its whole area).
// The window packs the result where the view goes.
GtkWidget* downloadArea(GtkWidget* view);

}  // namespace pelo::host::gtk
