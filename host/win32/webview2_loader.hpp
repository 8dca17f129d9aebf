#pragma once
// Starting the WebView2 runtime (UI thread). WebView2Loader.dll beside the
// executable is used when it is there; otherwise the host finds the runtime
// itself (host/webview2/webview2_loader_rules.hpp): the overrides of the environment
// and of the policy keys, the release channels recorded under EdgeUpdate,
// the runtime's client DLL, whose entry point creates the environment.
#include <expected>
#include <string>

#include "host/webview2/webview2_loader_rules.hpp"
#include "host/win32/webview2_abi.hpp"

namespace pelo::host::win32 {

// The overrides in force for this process (environment first, then policy).
webview2::Overrides webview2Overrides();

// The version of the runtime that environment creation would start, with
// the channel's suffix; the failure (no runtime: ERROR_FILE_NOT_FOUND as an
// HRESULT) otherwise.
std::expected<std::wstring, HRESULT> availableWebView2Version();

// The app's own user data folder as the runtime reads it: a relative one
// below the executable's folder.
std::wstring webview2AppDataFolder(const std::string& configured);

// Starts creating an environment: the runtime calls `handler` later on this
// thread, through its message queue. `userDataFolder` may be empty (the
// runtime's default); the user-data-folder override replaces it. A creation
// that completes with a failure is tried once more before `handler` hears
// of it. The thread must be a single-threaded COM apartment.
HRESULT createWebView2Environment(const std::wstring& userDataFolder, wv2::EnvironmentOptions* options,
                                  wv2::EnvironmentCompletedHandler* handler);

// The browser arguments of the options with the
// WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS override appended (WebView2Loader.dll
// appends it itself when it is used).
std::string webview2ArgumentsWithOverride(const std::string& fromSettings);

// "failed to create webview: WebView2 error: <system text>"
std::string webview2Failure(HRESULT result);

}  // namespace pelo::host::win32
