#pragma once
// A page's call as the engine hands it to the `ipc` scheme handler: a POST
// from the app origin with the callback, error and key headers.
#include <string>

#include "host/host.hpp"

namespace pelo::testing {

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
    r.body = std::move(body);
    return r;
}

}  // namespace pelo::testing
