#pragma once
// What pages see of each platform: the addresses of the call protocol and
// the app origin, the host channel's bootstrap, the os name and the path
// forms. Each host hands its own to the core; tests use both.
#include "host/seam/host.hpp"

namespace pelo::host {

// Linux (WebKitGTK): the shell's custom schemes as they are
// (ipc://localhost, mirel://localhost) and WebKit's script-message handler.
PlatformForms linuxPlatformForms();

// Windows (WebView2): the engine reaches a custom scheme as
// http(s)://<scheme>.localhost ("https" with `useHttps`).
PlatformForms windowsPlatformForms(bool useHttps = false);

}  // namespace pelo::host
