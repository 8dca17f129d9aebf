/*
 * Carries page calls over two transports and takes the answers back. A scheme request is read from
 * its URL, headers and body and answered as an HTTP response; a posted message is read from JSON
 * text and answered by a script run in the page or through a channel. Both paths build a
 * CallRequest, stamp it with the web view's document number at arrival, and hand it with a
 * one-shot sink to the authority. Input that cannot be read is turned away before that, with the
 * reason in an error response or a console message.
 */
#include "bridge/call_protocol.hpp"

#include <charconv>

#include "base/mime.hpp"
#include "base/percent.hpp"
#include "bridge/channel_group.hpp"
#include "bridge/channels.hpp"
#include "bridge/result_script.hpp"

namespace pelo::bridge {

namespace {

// ASCII from space to tilde, and tabs: what a header value may hold here.
bool isPlainHeaderText(std::string_view value) {
    // Line breaks, DEL and bytes from 0x80 up are refused. An empty value passes, so a caller that
    // needs content has to check for it separately.
    for (unsigned char c : value)
        if (!(c == '\t' || (c >= 0x20 && c <= 0x7e))) return false;
    return true;
}

// Folds ASCII letters only, so the result does not depend on the locale; other bytes must be equal
// as they stand.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The result is a view into the caller's text, which must outlive it. Text made of blanks alone
// gives an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A decimal unsigned 32-bit number, an optional leading "+" allowed.
std::optional<std::uint32_t> parseU32(std::string_view text) {
    // std::from_chars accepts no plus sign, so one is taken off here: "+7" gives 7, while "+",
    // "++7" and "-1" give nothing.
    if (text.starts_with("+")) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: "4294967296" overflows and sets ec, while "12px" reads 12 without an
    // error but stops before the end of the text.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Looks the header up by name and uses label only in the messages, which tell a value with
// unusable characters from one that is text but no 32-bit number.
Result<std::uint32_t> callbackHeader(const host::Headers& headers, std::string_view name, std::string_view label) {
    const std::string* value = host::findHeader(headers, name);
    if (!value) return fail("missing " + std::string(name) + " header");
    if (!isPlainHeaderText(*value)) return fail("Mirel " + std::string(label) + " header value must be a string");
    auto number = parseU32(*value);
    if (!number) return fail("Mirel " + std::string(label) + " header value must be a numeric string");
    return *number;
}

// The command name: the URL's path without its leading "/", percent-decoded.
std::string commandFromUrl(std::string_view url) {
    std::string path;
    if (auto parsed = parseUrl(url)) {
        path = parsed->path;
    } else {
        // Not a URL after all: take what follows the authority.
        size_t start = url.find("://");
        // Text without "://" is read from its start; text with an authority but no "/" after it
        // leaves the command empty. When no "?" or "#" follows, the length computed below is
        // larger than what remains, and substr stops at the end.
        start = start == std::string_view::npos ? 0 : url.find('/', start + 3);
        if (start != std::string_view::npos) path = std::string(url.substr(start, url.find_first_of("?#", start) - start));
    }
    if (path.starts_with("/")) path.erase(0, 1);
    return utf8Lossy(percentDecode(path));
}

void addCorsHeaders(host::HttpResponse& response) {
    // The page's origin differs from the scheme's, so the browser lets its script read the
    // response only with these headers. Mirel-Response has to be exposed by name, since it is not
    // among the headers a script may read by default.
    response.headers.emplace_back("Access-Control-Allow-Origin", "*");
    response.headers.emplace_back("Access-Control-Expose-Headers", "Mirel-Response");
}

// The document id of a posted text that could not be read as a call, when
// the text is a JSON object that has one: the console message about it goes
// to that document only.
std::string postedDocumentId(std::string_view text) {
    auto parsed = parseJson(text);
    // An empty result means that the document is not known, and handleMessage then picks the
    // document by its number alone.
    if (!parsed || !parsed->is_object()) return {};
    auto it = parsed->find(kDocumentIdMember);
    return it != parsed->end() && it->is_string() ? documentIdFrom(it->get<std::string>()) : std::string();
}

std::string jsonString(std::string_view text) {
    // The quoted JSON text also serves as a JavaScript string literal in the console script.
    // Invalid UTF-8 is replaced, because dump would otherwise throw while an error is being
    // reported.
    return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Result<CallRequest> readCallRequest(host::HttpRequest request) {
    CallRequest call;
    call.command = commandFromUrl(request.url);

    // This type stays in force when the header is absent or holds characters outside plain text,
    // so such a body is taken as raw bytes.
    std::string contentType = "application/octet-stream";
    if (const std::string* value = host::findHeader(request.headers, "Content-Type"); value && isPlainHeaderText(*value)) {
        if (!parseMimeType(*value)) return fail("unknown content type");
        // The whole trimmed value is kept and compared below, so a type followed by parameters
        // equals neither of the two accepted names.
        contentType = std::string(trim(*value));
    }

    const std::string* key = host::findHeader(request.headers, "Mirel-Invoke-Key");
    if (!key) return fail("missing Mirel-Invoke-Key header");
    if (!isPlainHeaderText(*key)) return fail("Mirel invoke key header value must be a string");

    // An Origin header carries scheme, host and port but no path, so on this transport the
    // authority judges the page by its origin alone.
    const std::string* origin = host::findHeader(request.headers, "Origin");
    if (!origin) return fail("missing Origin header");
    if (!isPlainHeaderText(*origin)) return fail("Origin header value must be a string");
    auto pageUrl = parseUrl(*origin);
    if (!pageUrl) return fail("Origin header is not a valid URL");

    auto callback = callbackHeader(request.headers, "Mirel-Callback", "callback");
    if (!callback) return std::unexpected(callback.error());
    auto error = callbackHeader(request.headers, "Mirel-Error", "error");
    if (!error) return std::unexpected(error.error());

    if (iequals(contentType, "application/octet-stream")) {
        call.body = CallBody::fromBytes(std::move(request.body));
    } else if (iequals(contentType, "application/json")) {
        // An empty body counts as an empty argument object, since an empty text would not parse as
        // JSON.
        if (request.body.empty()) {
            call.body = CallBody::fromJson(Json::object());
        } else {
            auto body = parseJson(request.body);
            if (!body) return std::unexpected(body.error());
            call.body = CallBody::fromJson(std::move(*body));
        }
    } else {
        return fail("content type " + contentType + " is not implemented");
    }

    call.callback = *callback;
    call.error = *error;
    call.pageUrl = std::move(*pageUrl);
    call.invokeKey = *key;  // before the headers it points into move
    // The document id is optional and its absence is no error. It must be read before the headers
    // are moved on.
    if (const std::string* document = host::findHeader(request.headers, kDocumentIdHeader))
        call.documentId = documentIdFrom(*document);
    call.headers = std::move(request.headers);
    return call;
}

host::HttpResponse answerResponse(Answer answer) {
    host::HttpResponse response;
    // A failed command still answers with status 200; the page tells the outcomes apart by the
    // Mirel-Response header. Other statuses come from textResponse, for requests that did not
    // reach a command.
    response.status = 200;
    const bool failed = answer.kind == Answer::Kind::Failure;
    response.headers.emplace_back("Content-Type",
                                  answer.kind == Answer::Kind::Raw ? "application/octet-stream" : "application/json");
    response.headers.emplace_back("Mirel-Response", failed ? "error" : "ok");
    response.body = std::move(answer.data);
    addCorsHeaders(response);
    return response;
}

host::HttpResponse textResponse(int status, std::string text) {
    host::HttpResponse response;
    response.status = status;
    response.headers.emplace_back("Content-Type", "text/plain");
    response.body = std::move(text);
    addCorsHeaders(response);
    return response;
}

// ---- message transport -------------------------------------------------------

bool isHeaderName(std::string_view name) {
    if (name.empty()) return false;
    // These are the characters HTTP allows in a token, so a space, a colon or a non-ASCII byte
    // makes the name invalid.
    for (unsigned char c : name) {
        const bool token = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
        if (!token) return false;
    }
    return true;
}

bool isHeaderValue(std::string_view value) { return isPlainHeaderText(value); }

Result<PostedCall> readPostedCall(std::string_view text) {
    auto error = [](const std::string& message) { return fail("JSON error: " + message); };
    auto parsed = parseJson(text);
    if (!parsed) return error(parsed.error().message);
    Json json = std::move(*parsed);
    if (!json.is_object()) return error("expected a call object, found " + std::string(json.type_name()));

    // The pointer returned refers into json, so it is valid only while json lives and the member
    // is not moved away.
    auto member = [&](const char* name) -> const Json* {
        auto it = json.find(name);
        return it == json.end() ? nullptr : &*it;
    };
    auto u32 = [&](const char* name) -> Result<std::uint32_t> {
        const Json* v = member(name);
        if (!v) return error(std::string("missing field `") + name + "`");
        // Negative numbers and fractions are refused by the type test, even 1.0, and 4294967296 by
        // the range test, so the cast below cannot lose bits.
        if (!v->is_number_unsigned() || v->get<std::uint64_t>() > 0xffffffffULL)
            return error(std::string("invalid value for field `") + name + "`: expected u32");
        return static_cast<std::uint32_t>(v->get<std::uint64_t>());
    };

    PostedCall call;
    const Json* cmd = member("cmd");
    if (!cmd) return error("missing field `cmd`");
    if (!cmd->is_string()) return error("invalid type for field `cmd`: expected a string");
    call.cmd = cmd->get<std::string>();

    auto callback = u32("callback");
    if (!callback) return std::unexpected(callback.error());
    auto errorId = u32("error");
    if (!errorId) return std::unexpected(errorId.error());
    call.callback = *callback;
    call.error = *errorId;

    auto payload = json.find("payload");
    if (payload == json.end()) return error("missing field `payload`");
    call.payload = std::move(*payload);  // nothing below reads it again

    // A null for options, or for either member read from it, counts the same as a missing one. Any
    // other wrong type fails the whole call.
    if (const Json* options = member("options"); options && !options->is_null()) {
        if (!options->is_object()) return error("invalid type for field `options`: expected an object");
        if (auto headers = options->find("headers"); headers != options->end() && !headers->is_null()) {
            if (!headers->is_object()) return error("invalid type for field `headers`: expected an object");
            for (const auto& [name, value] : headers->items()) {
                // A value that is not a string is dumped only so that the message can show it: the
                // number 5 under "X-A" is reported as `X-A` `5`.
                std::string text = value.is_string() ? value.get<std::string>() : value.dump();
                if (!value.is_string() || !isHeaderName(name) || !isHeaderValue(text))
                    return error("invalid header `" + name + "` `" + text + "`");
                call.headers.emplace_back(name, text);
            }
        }
        if (auto blocked = options->find("customProtocolIpcBlocked"); blocked != options->end() && !blocked->is_null()) {
            if (!blocked->is_boolean())
                return error("invalid type for field `customProtocolIpcBlocked`: expected a boolean");
            call.customProtocolIpcBlocked = blocked->get<bool>();
        }
    }

    const Json* key = member("__MIREL_INVOKE_KEY__");
    if (!key) return error("missing field `__MIREL_INVOKE_KEY__`");
    if (!key->is_string()) return error("invalid type for field `__MIREL_INVOKE_KEY__`: expected a string");
    call.invokeKey = key->get<std::string>();
    // An id that is missing or not a string is passed over, unlike the required fields above, and
    // the call goes on without it.
    if (const Json* document = member(kDocumentIdMember.data()); document && document->is_string())
        call.documentId = documentIdFrom(document->get<std::string>());
    return call;
}

void deliverByMessage(Pages& pages, const std::shared_ptr<ChannelDataQueue>& queue, const PageDocument& document,
                      const std::string& command, bool customProtocolIpcBlocked, std::uint32_t callback,
                      std::uint32_t error, Answer answer) {
    // Nothing is written, nor parked, for a document that has gone (Pages
    // makes the same check again where the script is run).
    if (!pages.isCurrent(document)) return;
    // The answer to the channel fetch command is itself what a fetch brings back, so it goes out
    // as a script. So does every answer once the page reports that the custom protocol is blocked.
    const bool channelAllowed = command != kChannelFetchCommand && !customProtocolIpcBlocked;
    switch (answer.kind) {
        case Answer::Kind::Failure:
            (void)pages.evaluate(document, resultScript(error, answer.data));
            return;
        case Answer::Kind::Raw:
            if (channelAllowed) {
                (void)sendOnCallbackChannel(pages, queue, document, callback, {true, std::move(answer.data)});
            } else {
                (void)pages.evaluate(document, resultScript(callback, bytesAsJsonArray(answer.data)));
            }
            return;
        case Answer::Kind::Json: {
            const std::string& text = answer.data;
            // Only objects and arrays go by the channel: {"a":1} does, while 42, null or a quoted
            // string is written straight into the script. The first character decides, without
            // parsing the text again.
            const bool structured = !text.empty() && (text.front() == '{' || text.front() == '[');
            if (structured && channelAllowed) {
                (void)sendOnCallbackChannel(pages, queue, document, callback, {false, std::move(answer.data)});
            } else {
                (void)pages.evaluate(document, resultScript(callback, text));
            }
            return;
        }
    }
}

// ---- wiring ---------------------------------------------------------------------

std::optional<std::string> CallProtocol::windowOf(const std::string& webviewLabel) const {
    // A web view and its window share one label here, so the label is returned unchanged once the
    // web view is found.
    if (!findWebview(pages_->runtime(), webviewLabel)) return std::nullopt;
    return webviewLabel;
}

void CallProtocol::handleRequest(const std::string& webviewLabel, host::HttpRequest request,
                                 host::Responder respond) const {
    // Browsers send this preflight before a cross-origin POST with custom headers. It is answered
    // before any call header is looked for, because a preflight does not carry their values.
    if (request.method == "OPTIONS") {
        host::HttpResponse response;
        addCorsHeaders(response);
        response.headers.emplace_back("Access-Control-Allow-Headers", "*");
        respond(std::move(response));
        return;
    }
    if (request.method != "POST") {
        respond(textResponse(405, "only POST and OPTIONS are allowed"));
        return;
    }
    auto window = windowOf(webviewLabel);
    if (!window) {
        respond(textResponse(500, "failed to acquire webview reference"));
        return;
    }
    auto call = readCallRequest(std::move(request));
    if (!call) {
        respond(textResponse(500, call.error().message));
        return;
    }
    // Taken before dispatch, so that the call stays tied to the document shown now even if a
    // handler works on after the page has navigated.
    call->documentNumber = pages_->documentOf(webviewLabel);
    // respond is moved only here, after the last early return that uses it. From now on an answer
    // goes through the sink, which lets just one pass.
    AnswerSink sink([respond = std::move(respond)](Answer answer) { respond(answerResponse(std::move(answer))); });
    authority_->dispatchCall(std::move(*call), std::move(sink), webviewLabel, *window);
}

void CallProtocol::handleMessage(const std::string& webviewLabel, const host::PageMessage& message) const {
    auto window = windowOf(webviewLabel);
    // A message has no responder, so with the web view gone there is nowhere to report to and the
    // text is dropped.
    if (!window) return;
    auto posted = readPostedCall(message.text);
    if (!posted) {
        // To the document that posted the text: behind its guard when the
        // text names it (as the bridge's own texts do), else while the web
        // view shows the document it came from.
        std::string script = "console.error(" + jsonString(posted.error().message) + ")";
        const PageDocument document = pages_->document(webviewLabel, postedDocumentId(message.text));
        if (document.id.empty())
            (void)pages_->evaluateUnguarded(webviewLabel, document.number, std::move(script));
        else
            (void)pages_->evaluate(document, std::move(script));
        return;
    }
    auto pageUrl = parseUrl(message.pageUrl);
    if (!pageUrl) {
        // A page whose address cannot be read is judged as an opaque remote page.
        pageUrl = parseUrl("about:blank");
    }
    CallRequest call;
    call.command = posted->cmd;
    call.callback = posted->callback;
    call.error = posted->error;
    // The URL comes from the host's message and not from the posted text, so the JSON a page
    // writes has no say in how its origin is judged.
    call.pageUrl = std::move(*pageUrl);
    call.body = CallBody::fromJson(std::move(posted->payload));
    call.headers = std::move(posted->headers);
    call.invokeKey = std::move(posted->invokeKey);
    call.documentId = std::move(posted->documentId);
    call.documentNumber = pages_->documentOf(webviewLabel);

    // The sink is built before call is moved away and copies what the delivery needs. It holds the
    // pages and the queue but not this object, so a handler may answer after the CallProtocol has
    // gone.
    AnswerSink sink([pages = pages_, queue = queue_,
                     document = PageDocument{webviewLabel, call.documentNumber, call.documentId},
                     command = call.command, blocked = posted->customProtocolIpcBlocked, callback = call.callback,
                     error = call.error](Answer answer) {
        deliverByMessage(*pages, queue, document, command, blocked, callback, error, std::move(answer));
    });
    authority_->dispatchCall(std::move(call), std::move(sink), webviewLabel, *window);
}

host::SchemeHandler CallProtocol::schemeHandler() const {
    // The handler holds a weak pointer, so it does not keep this object alive; the lock does so
    // for the length of one request. This object must be owned by a shared_ptr, or the lock fails
    // and each request gets the 500 answer.
    return [weak = weak_from_this()](const std::string& label, host::HttpRequest request, host::Responder respond) {
        if (auto self = weak.lock())
            self->handleRequest(label, std::move(request), std::move(respond));
        else if (respond)
            respond(textResponse(500, "the event loop has been closed"));
    };
}

host::MessageHandler CallProtocol::messageHandler() const {
    // Works like schemeHandler, except that a message arriving after this object has gone is
    // dropped silently, as there is no response to fill.
    return [weak = weak_from_this()](const std::string& label, host::PageMessage message) {
        if (auto self = weak.lock()) self->handleMessage(label, message);
    };
}

}  // namespace pelo::bridge
