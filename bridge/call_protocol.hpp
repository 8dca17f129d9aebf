#pragma once
// The call protocol, shell side, on both transports: custom-scheme requests
// answered with HTTP responses, and messages posted on the host channel
// answered with scripts (or through a callback channel).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "bridge/authority.hpp"
#include "bridge/call.hpp"
#include "bridge/channel_data_queue.hpp"
#include "bridge/pages.hpp"
#include "host/seam/host.hpp"

namespace pelo::bridge {

// Reads a custom-scheme request into a call (the method is not looked at).
Result<CallRequest> readCallRequest(host::HttpRequest request);

// The HTTP response for an answer.
host::HttpResponse answerResponse(Answer answer);
// A 500 or 405 style response with a text body.
host::HttpResponse textResponse(int status, std::string text);

// A message posted on the host channel.
struct PostedCall {
    std::string cmd;
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
    Json payload;
    host::Headers headers;
    bool customProtocolIpcBlocked = false;
    std::string invokeKey;
    std::string documentId;  // empty when the text carried none of the bridge's form
};

// Reads a posted message; the error text is what the page's console gets
// ("JSON error: ...").
Result<PostedCall> readPostedCall(std::string_view text);

// Whether a value is a valid HTTP header name / value.
bool isHeaderName(std::string_view name);
bool isHeaderValue(std::string_view value);

// Delivers an answer on the message transport to the calling document: a
// script for the callback, or the callback channel for JSON objects and
// arrays and raw bytes when a channel is allowed.
void deliverByMessage(Pages& pages, const std::shared_ptr<ChannelDataQueue>& queue, const PageDocument& document,
                      const std::string& command, bool customProtocolIpcBlocked, std::uint32_t callback,
                      std::uint32_t error, Answer answer);

// Both transports of one application, wired to the judgement step. Made
// with std::make_shared: the handlers it gives the web views hold it weakly,
// so a web view that outlives it (the application ending) gets a 500 answer
// "the event loop has been closed" and posted messages are ignored.
class CallProtocol : public std::enable_shared_from_this<CallProtocol> {
public:
    CallProtocol(std::shared_ptr<const Authority> authority, std::shared_ptr<Pages> pages,
                 std::shared_ptr<ChannelDataQueue> queue)
        : authority_(std::move(authority)), pages_(std::move(pages)), queue_(std::move(queue)) {}

    // The `ipc` scheme handler (UI thread).
    void handleRequest(const std::string& webviewLabel, host::HttpRequest request, host::Responder respond) const;
    // The host-channel message handler (UI thread).
    void handleMessage(const std::string& webviewLabel, const host::PageMessage& message) const;

    host::SchemeHandler schemeHandler() const;
    host::MessageHandler messageHandler() const;

private:
    // The window of a web view; a window's content web view has its label.
    std::optional<std::string> windowOf(const std::string& webviewLabel) const;

    std::shared_ptr<const Authority> authority_;
    std::shared_ptr<Pages> pages_;
    std::shared_ptr<ChannelDataQueue> queue_;
};

}  // namespace pelo::bridge
