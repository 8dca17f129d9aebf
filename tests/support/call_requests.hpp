#pragma once
// A page's call as the engine hands it to the `ipc` scheme handler: a POST
// from the app origin with the callback, error, key and document headers.
#include <string>

#include "host/seam/host.hpp"

namespace pelo::testing {

// The id the page's bridge sent with the test's calls.
inline constexpr const char* kTestDocumentId = "0123456789abcdef0123456789abcdef";

inline host::HttpRequest ipcRequest(const std::string& command, const std::string& key, std::string body = "{}",
                                    const std::string& contentType = "application/json") {
    host::HttpRequest r;
    r.method = "POST";
    r.url = "ipc://localhost/" + command;
    if (!contentType.empty()) r.headers.emplace_back("Content-Type", contentType);
    r.headers.emplace_back("Mirel-Callback", "1");
    r.headers.emplace_back("Mirel-Error", "2");
    r.headers.emplace_back("Mirel-Invoke-Key", key);
    r.headers.emplace_back("Origin", "mirel://localhost");
    r.headers.emplace_back("Mirel-Document-Id", kTestDocumentId);
    r.body = std::move(body);
    return r;
}

}  // namespace pelo::testing
