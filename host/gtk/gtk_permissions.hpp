#pragma once
// What pages ask for on Linux (UI thread only): WebKitGTK refuses location,
// camera, microphone, clipboard reads and another site's stored data unless
// its host answers. The window shows a bar above the page naming the page's
// origin and what it asks for, with "Allow" and "Block"; the page waits.
// Closing the bar or a new document blocks that request (nothing is kept).
// Answers are kept per origin and kind (host/browser/permissions.hpp) in
// permissions.json of the profile folder, or for the run in a private
// profile, and answer the same question from then on without a bar;
// permissions.query() reports them. Notifications are refused unasked.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace pelo::host::gtk {

// The widget names of the bar, for whoever looks for them.
inline constexpr const char* kPermissionBarName = "pelo-permission-bar";
inline constexpr const char* kPermissionTextName = "pelo-permission-text";
inline constexpr const char* kPermissionAllowName = "pelo-permission-allow";
inline constexpr const char* kPermissionBlockName = "pelo-permission-block";

// The file of kept answers in a profile folder.
inline constexpr const char* kPermissionFileName = "permissions.json";

// Gives a web context the kept answers of its profile: the file in
// `folder`, or answers for the run when the profile is private or has no
// folder. Once per context. A damaged file is said once on stderr.
void handlePermissions(WebKitWebContext* context, const std::optional<std::string>& folder, bool incognito);

// Puts the bar of a window's web view into the window's content box, just
// above the child of `content` that holds the view, and answers the view's
// requests through it. Hidden while nothing is asked.
void addPermissionBar(GtkBox* content, WebKitWebView* view);

// Forgets every kept answer of the view's profile (clear_all_browsing_data).
void forgetPermissionAnswers(WebKitWebView* view);

}  // namespace pelo::host::gtk
