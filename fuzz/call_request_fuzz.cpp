// The custom-scheme call reader, structure-aware: the input is a request in
// the form of an HTTP message,
//
//   METHOD URL\n
//   Name: value\n        (any number of header lines)
//   \n
//   body
//
// so that mutations change one header, the URL or the body at a time.
#include <string>

#include "bridge/call_protocol.hpp"
#include "fuzz_input.hpp"

using namespace pelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = fuzz::text(data, size);
    host::HttpRequest request;
    std::string_view requestLine = fuzz::takeUntil(rest, "\n");
    request.method = std::string(fuzz::takeUntil(requestLine, " "));
    request.url = std::string(requestLine);
    while (!rest.empty()) {
        std::string_view line = fuzz::takeUntil(rest, "\n");
        if (line.empty()) break;
        std::string_view name = fuzz::takeUntil(line, ":");
        if (line.starts_with(" ")) line.remove_prefix(1);
        request.headers.emplace_back(std::string(name), std::string(line));
    }
    request.body = std::string(rest);

    auto call = bridge::readCallRequest(request);
    if (!call) {
        if (call.error().message.empty()) fuzz::broken("a refused request has an empty error text");
        // What the page gets for it.
        (void)bridge::textResponse(500, call.error().message);
        return 0;
    }
    // An accepted call carries the key and the callbacks it was sent with.
    const std::string* key = host::findHeader(request.headers, "Mirel-Invoke-Key");
    if (!key || call->invokeKey != *key) fuzz::broken("accepted call without its invoke key");
    if (!host::findHeader(request.headers, "Origin")) fuzz::broken("accepted call without an Origin");
    if (call->body.raw && call->body.bytes != request.body) fuzz::broken("raw body changed");
    return 0;
}
