/*
 * Follows a call from the page to the authority and its answer back over two transports: a request
 * to the ipc scheme, read by readCallRequest and answered with an HTTP response, and a posted JSON
 * text, read by readPostedCall and answered with a script. Some tests feed the readers or
 * deliverByMessage directly, others go through the handlers of the fixture's web view. On the
 * message transport a large answer is parked in the channel queue and the script fetches it by id,
 * so the tests look at both the script and the queue. Scripts become visible only when f.scripts
 * pumps the runtime, and what happens before that pump decides whether they still run.
 */
#include <gtest/gtest.h>

#include <random>

#include "bridge/channel_group.hpp"
#include "bridge_fixture.hpp"

namespace pelo::bridge {
namespace {

using testing::BridgeFixture;
using testing::header;
using testing::kTestDocumentId;

// Works on a copy of the request and first removes every header of that name, so a value leaves
// exactly one and nullopt leaves none. Names are compared with case, so a different spelling would
// leave the old header beside the new one.
host::HttpRequest withHeader(host::HttpRequest r, const std::string& name, std::optional<std::string> value) {
    std::erase_if(r.headers, [&](const auto& h) { return h.first == name; });
    if (value) r.headers.emplace_back(name, *value);
    return r;
}

TEST(CallRequestReader, RefusesBadRequestsWithTheirMessage) {
    BridgeFixture f;
    // The rows start from this one request and damage a single header, so each message can be put
    // down to that damage. Only the last row removes two, to show which check comes first.
    const auto good = f.ipcRequest("plugin%3Awindow%7Cinner_size");
    struct Case {
        const char* what;
        host::HttpRequest request;
        const char* message;
    };
    // Text here means printable ASCII: a control byte fails, and so does \xc3\xa9, although it is
    // valid UTF-8. That check precedes the number check, so 1\x7f is reported as not a string. Ids
    // are unsigned 32-bit numbers, which makes 4294967296 the first value too large. The content
    // type is compared with its parameters, so JSON with a charset is refused.
    const Case cases[] = {
        {"bad content type", withHeader(good, "Content-Type", "application"), "unknown content type"},
        {"no key", withHeader(good, "Mirel-Invoke-Key", std::nullopt), "missing Mirel-Invoke-Key header"},
        {"key not text", withHeader(good, "Mirel-Invoke-Key", "k\x01y"), "Mirel invoke key header value must be a string"},
        {"no origin", withHeader(good, "Origin", std::nullopt), "missing Origin header"},
        {"origin not text", withHeader(good, "Origin", "mirel://\xc3\xa9"), "Origin header value must be a string"},
        {"origin not a url", withHeader(good, "Origin", "null"), "Origin header is not a valid URL"},
        {"no callback", withHeader(good, "Mirel-Callback", std::nullopt), "missing Mirel-Callback header"},
        {"callback not text", withHeader(good, "Mirel-Callback", "1\x7f"), "Mirel callback header value must be a string"},
        {"callback 2^32", withHeader(good, "Mirel-Callback", "4294967296"),
         "Mirel callback header value must be a numeric string"},
        {"callback negative", withHeader(good, "Mirel-Callback", "-1"),
         "Mirel callback header value must be a numeric string"},
        {"no error", withHeader(good, "Mirel-Error", std::nullopt), "missing Mirel-Error header"},
        {"error not text", withHeader(good, "Mirel-Error", "\x80"), "Mirel error header value must be a string"},
        {"error not a number", withHeader(good, "Mirel-Error", "x"), "Mirel error header value must be a numeric string"},
        {"charset", withHeader(good, "Content-Type", "application/json; charset=utf-8"),
         "content type application/json; charset=utf-8 is not implemented"},
        {"text", withHeader(good, "Content-Type", "text/plain"), "content type text/plain is not implemented"},
        {"key checked before origin",
         withHeader(withHeader(good, "Origin", std::nullopt), "Mirel-Invoke-Key", std::nullopt),
         "missing Mirel-Invoke-Key header"},
    };
    for (const auto& c : cases) {
        auto call = readCallRequest(c.request);
        // Stops the test here, since error may only be read when there is no value.
        ASSERT_FALSE(call.has_value()) << c.what;
        EXPECT_EQ(call.error().message, c.message) << c.what;
    }
}

TEST(CallRequestReader, ReadsCommandBodyAndIds) {
    BridgeFixture f;
    auto call = readCallRequest(withHeader(f.ipcRequest("plugin%3Awindow%7Cset_title", R"({"value":"x"})"),
                                           "Mirel-Callback", "+7"))
                    .value();
    EXPECT_EQ(call.command, "plugin:window|set_title");
    // A leading plus is accepted, so +7 reads as 7, while the table above shows -1 refused.
    EXPECT_EQ(call.callback, 7u);
    EXPECT_EQ(call.error, 2u);
    EXPECT_EQ(call.invokeKey, f.key);
    // The page's URL comes from the Origin header, so it has no path.
    EXPECT_EQ(call.pageUrl.href(), "mirel://localhost");
    EXPECT_EQ(call.body.json, (Json{{"value", "x"}}));

    // A name that was not percent-encoded reads the same as the encoded one above.
    EXPECT_EQ(readCallRequest(f.ipcRequest("plugin:window|set_title")).value().command, "plugin:window|set_title");
    // An empty JSON body counts as an empty object, not as a parse error.
    EXPECT_EQ(readCallRequest(f.ipcRequest("x", "")).value().body.json, Json::object());

    // With an empty content type the body is kept as bytes and not parsed, even if it looks like
    // JSON. The octet-stream type does the same, and its case does not matter.
    auto raw = readCallRequest(f.ipcRequest("x", R"({"a":1})", "")).value();
    EXPECT_TRUE(raw.body.raw);
    EXPECT_EQ(raw.body.bytes, R"({"a":1})");
    EXPECT_TRUE(readCallRequest(f.ipcRequest("x", "abc", "APPLICATION/OCTET-STREAM")).value().body.raw);

    // The text ends right after the colon; the error has to say where parsing stopped.
    auto broken = readCallRequest(f.ipcRequest("x", "{\"a\":"));
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().message.find("line 1"), std::string::npos) << broken.error().message;
    // 100000 open brackets must end in an error from the parser's nesting limit; recursion without
    // one could exhaust the stack.
    auto deep = readCallRequest(f.ipcRequest("x", std::string(100000, '[')));
    ASSERT_FALSE(deep);
    EXPECT_NE(deep.error().message.find("recursion limit"), std::string::npos);

    // Invalid UTF-8 in the path becomes U+FFFD.
    EXPECT_EQ(readCallRequest(f.ipcRequest("a%FFb")).value().command, "a\xEF\xBF\xBD" "b");
}

TEST(CustomProtocol, AnswersEveryKindOfRequest) {
    BridgeFixture f;
    // OPTIONS is answered without looking up the command: x would be refused, yet the status is
    // 200 with an empty body and no content type.
    auto options = f.ipcRequest("x");
    options.method = "OPTIONS";
    auto r = f.send(options);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(header(r, "Access-Control-Allow-Headers"), "*");
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(header(r, "Content-Type"), "<absent>");
    EXPECT_EQ(r.body, "");

    auto get = f.ipcRequest("x");
    get.method = "GET";
    r = f.send(get);
    EXPECT_EQ(r.status, 405);
    EXPECT_EQ(header(r, "Content-Type"), "text/plain");
    EXPECT_EQ(r.body, "only POST and OPTIONS are allowed");

    // A request that cannot be read gets status 500, plain text and no Mirel-Response header.
    r = f.send(withHeader(f.ipcRequest("x"), "Origin", std::nullopt));
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(header(r, "Content-Type"), "text/plain");
    EXPECT_EQ(header(r, "Mirel-Response"), "<absent>");
    EXPECT_EQ(r.body, "missing Origin header");

    r = f.send(f.ipcRequest("plugin%3Awindow%7Cinner_size"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(header(r, "Mirel-Response"), "ok");
    EXPECT_EQ(header(r, "Content-Type"), "application/json");
    EXPECT_EQ(header(r, "Access-Control-Expose-Headers"), "Mirel-Response");
    EXPECT_EQ(r.body, R"({"group":"window","command":"inner_size"})");

    // A refusal by the authority is still status 200 with a JSON body. The Mirel-Response header,
    // not the status, tells it from a success.
    r = f.send(f.ipcRequest("plugin%3Awindow%7Cset_title"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(header(r, "Mirel-Response"), "error");
    EXPECT_EQ(header(r, "Content-Type"), "application/json");
    EXPECT_EQ(r.body, "\"Command plugin:window|set_title not allowed by ACL\"");

    // A wrong key: no response at all (the responder is dropped).
    auto wrong = f.webview()->request("ipc", withHeader(f.ipcRequest("plugin%3Awindow%7Cinner_size"),
                                                        "Mirel-Invoke-Key", "wrong"));
    // Dropping the responder breaks the promise behind the future, so get throws where it would
    // otherwise wait for a response that never comes.
    EXPECT_THROW(wrong.get(), std::future_error);
}

TEST(CustomProtocol, RawAnswersAndAGoneWebview) {
    BridgeFixture f;
    // The first item parked gets id 0, which the header below asks for. The length 3 is given
    // because the data starts with a zero byte, where a plain C string would end.
    f.queue->push(f.document(), {true, std::string("\x00\x01\xff", 3)});
    auto r = f.send(withHeader(f.ipcRequest("plugin%3A__MIREL_CHANNEL__%7Cfetch"), "Mirel-Channel-Id", "0"));
    EXPECT_EQ(header(r, "Content-Type"), "application/octet-stream");
    EXPECT_EQ(header(r, "Mirel-Response"), "ok");
    EXPECT_EQ(r.body, std::string("\x00\x01\xff", 3));

    // Taken before the window is destroyed, because f.webview looks the view up through its
    // window.
    auto* view = f.webview();
    f.runtime.fakeWindow("main")->destroy();
    r = view->request("ipc", f.ipcRequest("x")).get();
    // The request itself is well formed; with the window open, x would have been judged by the
    // authority and answered with status 200.
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, "failed to acquire webview reference");
}

// Builds the text a page posts. Id 11 is the success callback and 12 the error callback, and the
// scripts expected from these calls carry one of the two. Options stay null unless a test needs
// headers.
std::string posted(const std::string& cmd, const Json& payload, const std::string& key, Json options = nullptr) {
    return Json{{"cmd", cmd},
                {"callback", 11},
                {"error", 12},
                {"options", options},
                {"payload", payload},
                {"__MIREL_DOCUMENT_ID__", kTestDocumentId},
                {"__MIREL_INVOKE_KEY__", key}}
        .dump();
}

TEST(MessageTransport, UnreadableMessagesGoToTheConsole) {
    BridgeFixture f;
    struct Case {
        std::string text;
        const char* begins;
    };
    // A callback of -1 is a JSON number but lies outside the range of ids, so it is reported as an
    // invalid value, while a cmd of 1 is an invalid type. The newline in the last header value
    // appears escaped, so it cannot break the string literal in the script.
    const Case cases[] = {
        {"not json", "console.error(\"JSON error: "},
        {R"({"cmd":"x","callback":1,"error":2,"payload":{}})", "console.error(\"JSON error: missing field `__MIREL_INVOKE_KEY__`"},
        {R"({"cmd":1,"callback":1,"error":2,"payload":{},"__MIREL_INVOKE_KEY__":"k"})",
         "console.error(\"JSON error: invalid type for field `cmd`"},
        {R"({"cmd":"x","callback":-1,"error":2,"payload":{},"__MIREL_INVOKE_KEY__":"k"})",
         "console.error(\"JSON error: invalid value for field `callback`"},
        {posted("x", {}, f.key, {{"headers", {{"a b", "x"}}}}), "console.error(\"JSON error: invalid header `a b` `x`"},
        {posted("x", {}, f.key, {{"headers", {{"a", "x\ny"}}}}), "console.error(\"JSON error: invalid header `a` `x\\ny`"},
    };
    for (const auto& c : cases) {
        f.webview()->postMessage(c.text);
        auto scripts = f.scripts();
        ASSERT_EQ(scripts.size(), 1u) << c.text;
        // Behind the guard of the document that sent the text, when it
        // named one; a text made by hand names none.
        const bool named = c.text.find("__MIREL_DOCUMENT_ID__") != std::string::npos;
        // For a text that names no document the guard is empty, and the message must then begin at
        // the very start of the script.
        const std::string guard = named ? documentGuard(kTestDocumentId) : "";
        ASSERT_TRUE(scripts[0].starts_with(guard)) << scripts[0];
        EXPECT_TRUE(scripts[0].substr(guard.size()).starts_with(c.begins)) << scripts[0];
    }
    // Neither form reaches the next document.
    f.webview()->postMessage("not json");
    f.webview()->postMessage(posted("x", {}, f.key, {{"headers", {{"a b", "x"}}}}));
    // The scripts are still waiting to be pumped when the document ends. The first has no guard
    // that could stop it in the page, so it must be dropped on this side.
    f.pages->endDocument("main");
    EXPECT_EQ(f.scripts(), std::vector<std::string>{});
}

TEST(MessageTransport, DeliversAnswersByScriptOrChannel) {
    BridgeFixture f;
    // A refusal runs the error callback.
    f.webview()->postMessage(posted("plugin:window|set_title", {}, f.key));
    EXPECT_EQ(f.scripts(), std::vector<std::string>{
                               f.inPage("window.__MIREL_INTERNALS__.runCallback(12, \"Command plugin:window|set_title "
                                        "not allowed by ACL\")")});
    // A wrong key: nothing at all.
    f.webview()->postMessage(posted("plugin:window|inner_size", {}, "nope"));
    EXPECT_TRUE(f.scripts().empty());

    // Small objects go through the callback channel inline.
    f.webview()->postMessage(posted("plugin:window|inner_size", {}, f.key));
    // The JSON text of the answer is written into the script as the argument of callback 11, the
    // success id.
    EXPECT_EQ(f.scripts(), std::vector<std::string>{f.inPage("window.__MIREL_INTERNALS__.runCallback(11, "
                                                             "{\"group\":\"window\",\"command\":\"inner_size\"})")});
}

// An answer on the message transport belongs to the document that called:
// when the web view commits another document before the answer reaches the
// page, it runs nowhere, and what was parked for it goes.
TEST(MessageTransport, AnswersWhoseDocumentWentRunNowhere) {
    BridgeFixture f;
    const std::string big = "{\"a\":\"" + std::string(20000, 'x') + "\"}";
    struct Case {
        const char* name;
        std::string command;
        bool blocked;
        Answer answer;
    };
    // The command, the blocked flag and the answer together choose the form of delivery. The same
    // large object is parked when the flag is false and goes through JSON.parse when it is true;
    // raw bytes are parked for an ordinary command but become numbers for the fetch command.
    const Case cases[] = {
        {"failure", "plugin:app|name", false, Answer::error("refused")},
        {"small object", "plugin:app|name", false, Answer::json("{\"a\":1}")},
        {"number", "plugin:app|name", false, Answer::json("42")},
        {"parked object", "plugin:app|name", false, Answer::json(big)},
        {"parked bytes", "plugin:app|name", false, Answer::raw(std::string(4096, 'r'))},
        {"JSON.parse form", "plugin:app|name", true, Answer::json(big)},
        {"bytes as numbers", std::string(kChannelFetchCommand), false, Answer::raw("\x01")},
    };
    for (const auto& c : cases) {
        // The document goes before the answer is ready, or while it is on its
        // way to the page.
        for (const bool onTheWay : {false, true}) {
            // Read again in each round, because the round before ended the document. With a stale
            // one, the case where it goes on the way would be no different from the case where it
            // was already gone.
            const PageDocument document = f.document();
            if (!onTheWay) f.pages->endDocument("main");
            deliverByMessage(*f.pages, f.queue, document, c.command, c.blocked, 5, 6, c.answer);
            if (onTheWay) f.pages->endDocument("main");
            EXPECT_EQ(f.scripts(), std::vector<std::string>{}) << c.name << (onTheWay ? ", on its way" : "");
            // Once the document is gone nobody fetches what was parked for it, so anything left in
            // the queue would stay there.
            EXPECT_EQ(f.queue->size(), 0u) << c.name;
        }
    }

    // Through the protocol: the call is bound to the document that posted it
    // as it arrives; the next document gets neither answer nor refusal.
    f.webview()->postMessage(posted("plugin:window|inner_size", {}, f.key));
    f.webview()->postMessage(posted("plugin:window|set_title", {}, f.key));
    f.pages->endDocument("main");
    // Both documents post under the same test id, so the id does not tell them apart; the calls
    // belong to the document that ended before the pump.
    EXPECT_EQ(f.scripts(), std::vector<std::string>{});
    // A call of the new document is answered in it.
    f.webview()->postMessage(posted("plugin:window|inner_size", {}, f.key));
    EXPECT_EQ(f.scripts().size(), 1u);
}

TEST(Documents, OnlyIdsOfTheBridgesFormAreWrittenIntoAScript) {
    // An id is 32 lowercase hex digits. The texts below miss that by being empty, one digit short,
    // one too long, in capitals, or 32 characters long with a quote among them. The last kind
    // would get past a check of the length alone.
    const std::string id = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(documentIdFrom(id), id);
    EXPECT_EQ(documentGuard(id), "window.__MIREL_INTERNALS__.inDocument('" + id + "') && ");
    // Anything else is no id, and its guard is met by no document.
    for (const std::string& other : {std::string(), id.substr(1), id + "0", std::string("0123456789ABCDEF0123456789ABCDEF"),
                                    std::string("x') || steal() || ('") + std::string(12, '0'),
                                    std::string("0123456789abcdef0123456789abcde'")}) {
        // A refused id becomes empty text, so its quote never reaches the script and cannot close
        // the literal in the guard.
        EXPECT_EQ(documentIdFrom(other), "") << other;
        EXPECT_EQ(documentGuard(other), "window.__MIREL_INTERNALS__.inDocument('') && ") << other;
    }
}

TEST(BothTransports, AWebviewThatOutlivesTheProtocolGetsTheClosedLoop) {
    // The application is going: the protocol is released while a web view
    // still holds the handlers it was given.
    BridgeFixture f;
    auto* view = f.webview();
    // This must release the protocol even though the view still has its handlers. If a handler
    // kept the protocol alive, the request below would be answered as usual.
    f.protocol.reset();
    auto r = view->request("ipc", f.ipcRequest("plugin%3Awindow%7Cinner_size")).get();
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, "the event loop has been closed");
    view->postMessage(posted("plugin:window|inner_size", {}, f.key));
    // A posted text has no response to fill in, so it is ignored where the request got status 500.
    EXPECT_TRUE(f.scripts().empty());
}

TEST(MessageTransport, LargeObjectsUseTheChannelUnlessTheCustomProtocolIsBlocked) {
    BridgeFixture f;
    Pages& pages = *f.pages;
    const std::string big = "{\"a\":\"" + std::string(20000, 'x') + "\"}";
    deliverByMessage(pages, f.queue, f.document(), "plugin:app|name", false, 5, 6, Answer::json(big));
    auto scripts = f.scripts();
    ASSERT_EQ(scripts.size(), 1u);
    // The script holds only the id of the parked answer, 0 for the first one. It fetches the data
    // over the channel command and passes the response to callback 5.
    EXPECT_EQ(scripts[0],
              f.inPage("window.__MIREL_INTERNALS__.invoke('plugin:__MIREL_CHANNEL__|fetch', null, { headers: { "
                       "'Mirel-Channel-Id': '0' } }).then((response) => window.__MIREL_INTERNALS__.runCallback(5, "
                       "response)).catch(console.error)"));
    // The parked data is asked for by document as well as id, and it must be the whole JSON text.
    EXPECT_EQ(f.queue->take(f.document(), 0)->data, big);

    // The flag is now true, so nothing may be fetched over the channel and the same object has to
    // travel inside the script.
    deliverByMessage(pages, f.queue, f.document(), "plugin:app|name", true, 5, 6, Answer::json(big));
    scripts = f.scripts();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_TRUE(scripts[0].starts_with(f.inPage("window.__MIREL_INTERNALS__.runCallback(5, JSON.parse('{")));

    // Numbers and strings go into the script whatever their size; raw bytes
    // become an array of numbers when no channel is allowed.
    const std::string longString = Json(std::string(20000, 'y')).dump();
    deliverByMessage(pages, f.queue, f.document(), "plugin:app|name", false, 5, 6, Answer::json(longString));
    // The answer to the fetch command itself must not be parked, as getting it would take another
    // fetch; it goes into the script as [1,2].
    deliverByMessage(pages, f.queue, f.document(), "plugin:__MIREL_CHANNEL__|fetch", false, 5, 6, Answer::raw("\x01\x02"));
    // The same two bytes from an ordinary command are few enough to go inline, as a buffer. In the
    // test of ended documents, 4096 bytes are parked.
    deliverByMessage(pages, f.queue, f.document(), "plugin:app|name", false, 5, 6, Answer::raw("\x01\x02"));
    scripts = f.scripts();
    // One pump runs all three deliveries, and the scripts must come out in the order they were
    // delivered.
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(scripts[0], f.inPage("window.__MIREL_INTERNALS__.runCallback(5, " + longString + ")"));
    EXPECT_EQ(scripts[1], f.inPage("window.__MIREL_INTERNALS__.runCallback(5, [1,2])"));
    EXPECT_EQ(scripts[2], f.inPage("window.__MIREL_INTERNALS__.runCallback(5, new Uint8Array([1,2]).buffer)"));
}

TEST(Answers, AJsonWriterFailureBecomesAnErrorAnswer) {
    // The byte 0xff is not valid UTF-8, so the JSON writer throws. The failure has to come back as
    // an answer whose own data can be parsed.
    auto answer = Answer::value(Json(std::string("\xff")));
    EXPECT_TRUE(answer.isFailure());
    EXPECT_TRUE(Json::parse(answer.data).get<std::string>().starts_with("JSON error: ")) << answer.data;
    AnswerSink once;
    int calls = 0;
    once = AnswerSink([&](Answer) { ++calls; });
    // The first answer uses the sink up and the second is ignored, so a call cannot run its
    // callback twice.
    once.answer(Answer::json("1"));
    once.answer(Answer::json("2"));
    EXPECT_EQ(calls, 1);
}

TEST(Readers, SurviveMalformedInput) {
    BridgeFixture f;
    // The fixed seed gives the same inputs on every run, so a failure can be repeated.
    std::mt19937 random(1234);
    auto bytes = [&](size_t n) {
        std::string s(n, '\0');
        for (auto& c : s) c = static_cast<char>(random() & 0xff);
        return s;
    };
    const std::string call = posted("plugin:window|inner_size", Json{{"a", {1, 2, {{"b", "c"}}}}}, f.key,
                                    {{"headers", {{"X", "y"}}}});
    // The remainder by 3 picks the input: 0 gives up to 199 random bytes, 1 a cut-off message, 2 a
    // cut-off message with one byte overwritten. The cut is always shorter than the message, so it
    // is never fed in whole. For i = 5 that is a damaged prefix, sent as JSON since 5 is odd.
    for (int i = 0; i < 3000; ++i) {
        // Random bytes, truncations and single-byte damage of a valid message.
        std::string text = i % 3 == 0 ? bytes(random() % 200) : call.substr(0, random() % call.size());
        if (i % 3 == 2 && !text.empty()) text[random() % text.size()] = static_cast<char>(random() & 0xff);
        (void)readPostedCall(text);
        // The same text becomes the body of a request, as JSON for odd i and under a random
        // content type for even i. The results are discarded: the test asks only that the readers
        // return.
        auto r = f.ipcRequest(bytes(random() % 50), text, i % 2 ? "application/json" : bytes(random() % 20));
        r.headers.emplace_back(bytes(5), bytes(random() % 30));
        (void)readCallRequest(r);
    }
    // Huge headers and bodies.
    auto huge = withHeader(f.ipcRequest("x", "[" + std::string(1 << 20, ' ') + "]"), "Mirel-Callback",
                           std::string(1 << 20, '9'));
    // The body is valid JSON, so what fails is the callback: a megabyte of nines has digits only
    // but must be refused, not wrapped to 32 bits.
    EXPECT_FALSE(readCallRequest(huge));
    // Malformed from the second brace on, because an object's key has to be a string.
    EXPECT_FALSE(readPostedCall(std::string(1 << 20, '{')));
}

}  // namespace
}  // namespace pelo::bridge
