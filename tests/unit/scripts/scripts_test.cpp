// Rendering of page scripts: placeholders, escaping, the script list, the
// platform forms and the shell's event and result scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/event_scripts.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/result_script.hpp"

namespace pelo::bridge {
namespace {

// Moves on by one byte after a match, not by the length of the part, so overlapping matches count
// too: aa is found twice in aaa. A count of one thus rules out any second copy.
std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (auto pos = text.find(part); pos != std::string_view::npos; pos = text.find(part, pos + 1)) ++count;
    return count;
}

// Looks for the opening marks alone, so a placeholder that was cut off or misspelt after them is
// reported as well.
bool hasPlaceholder(std::string_view text) {
    return text.find("__TEMPLATE_") != std::string_view::npos || text.find("__RAW_") != std::string_view::npos;
}

TEST(RenderTemplate, ReplacesEveryOccurrenceAndKeepsOtherBytes) {
    const std::vector<Replacement> replacements = {rawValue("a", "<A>"), templateValue("b", Json(1))};
    struct Case {
        std::string_view source;
        std::string_view expected;
    };
    // The third case has one underscore too many in front. The search must give up at the first
    // byte and match from the second, which yields _<A>. The long byte case holds UTF-8, quotes,
    // backslashes and control characters, none of which may change when no placeholder is present.
    const Case cases[] = {
        {"__RAW_a__ x __RAW_a__", "<A> x <A>"},
        {"__RAW_a____RAW_a__", "<A><A>"},
        {"___RAW_a__", "_<A>"},
        {"f(__TEMPLATE_b__)", "f(JSON.parse('1'))"},
        // Unknown, unfinished and partial placeholders stay as they are.
        {"__RAW_other__ __RAW_a _RAW_a__ __RAW_ab__", "__RAW_other__ __RAW_a _RAW_a__ __RAW_ab__"},
        {"caf\xC3\xA9 \\ ' \" \r\n\t__", "caf\xC3\xA9 \\ ' \" \r\n\t__"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(renderTemplate(c.source, replacements), c.expected) << c.source;
}

TEST(RenderTemplate, InsertedTextIsNotScannedAgain) {
    // The text inserted for first is itself the placeholder of second. Output is not searched
    // again, so it stays as text, while the placeholder that stood in the source becomes 2.
    const std::vector<Replacement> replacements = {rawValue("first", "__RAW_second__"), rawValue("second", "2")};
    EXPECT_EQ(renderTemplate("__RAW_first__ __RAW_second__", replacements), "__RAW_second__ 2");
    // A label that reads like a placeholder stays inside its string.
    EXPECT_NE(metadataScript("__RAW_webview_label__", "w").find(R"("__RAW_webview_label__")"), std::string::npos);
}

TEST(RenderTemplate, TemplateValuesAreJsonParseExpressions) {
    struct Case {
        Json value;
        std::string_view expected;
    };
    // Two layers of quoting apply. A backslash becomes two in JSON and then four inside the
    // single-quoted script string. A line feed becomes \n in JSON and \\n in the script, so that
    // JSON.parse sees the escape and not a raw line break. An apostrophe needs no JSON escape and
    // gets just the one for the script string.
    const Case cases[] = {
        {Json("windows"), R"(JSON.parse('"windows"'))"},
        {Json("\\"), R"(JSON.parse('"\\\\"'))"},
        {Json("it's"), R"(JSON.parse('"it\'s"'))"},
        {Json("a\"b\nc"), R"(JSON.parse('"a\\"b\\nc"'))"},
        {Json{{"pattern", "brownfield"}}, R"(JSON.parse('{"pattern":"brownfield"}'))"},
        {Json(""), R"(JSON.parse('""'))"},
    };
    for (const auto& c : cases) EXPECT_EQ(templateValue("x", c.value).text, c.expected) << c.value.dump();
    EXPECT_EQ(templateValue("os_name", Json("x")).placeholder, "__TEMPLATE_os_name__");
    EXPECT_EQ(rawValue("core_script", "x").placeholder, "__RAW_core_script__");
    // Each backslash and each apostrophe gets one backslash in front, whether or not the input
    // already looks escaped: \' turns into \\\'.
    EXPECT_EQ(escapeForSingleQuotes(R"(a\'b'\\)"), R"(a\\\'b\'\\\\)");
}

TEST(PlatformForms, LinuxAndWindows) {
    const auto linux = linuxPlatformForms();
    EXPECT_EQ(linux.osName, "linux");
    EXPECT_EQ(linux.ipcBase, "ipc://localhost");
    EXPECT_EQ(linux.appOriginBase, "mirel://localhost");
    // Binding Function.prototype.call to the host's postMessage and its object gives a function
    // that still runs with the right receiver when it is called on its own. The frozen object and
    // the property, which is not writable by default, keep later page code from replacing it.
    EXPECT_EQ(linux.hostChannelBootstrap,
              "Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: "
              "Function.prototype.call.bind(window.webkit.messageHandlers.ipc.postMessage, "
              "window.webkit.messageHandlers.ipc) }) });");
    // Builds a two-character text from separator and delimiter, so that one comparison covers
    // both.
    EXPECT_EQ(std::string({linux.pathSeparator, linux.pathDelimiter}), "/:");

    // The flag changes the scheme of the two addresses and nothing else that is checked here.
    for (bool https : {false, true}) {
        const auto windows = windowsPlatformForms(https);
        const std::string scheme = https ? "https" : "http";
        EXPECT_EQ(windows.osName, "windows");
        EXPECT_EQ(windows.ipcBase, scheme + "://ipc.localhost");
        EXPECT_EQ(windows.appOriginBase, scheme + "://mirel.localhost");
        EXPECT_EQ(windows.hostChannelBootstrap,
                  "Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: "
                  "Function.prototype.call.bind(window.chrome.webview.postMessage, window.chrome.webview) }) });");
        EXPECT_EQ(std::string({windows.pathSeparator, windows.pathDelimiter}), "\\;");
    }
}

TEST(CallScript, HoldsTheKeyOnceAndNoPlaceholders) {
    // The key is full of punctuation but has no quote or backslash, so escaping leaves it as it is
    // and the script can be searched for it literally.
    const std::string key = "x9A.-:+=^!/*?&<>()[]";
    for (const auto& forms : {linuxPlatformForms(), windowsPlatformForms(true)}) {
        const std::string script = renderCallScript(key, forms);
        // Together with the next check this shows that the one place holding the key is the quoted
        // argument of JSON.parse, with no second copy elsewhere in the script.
        EXPECT_EQ(occurrences(script, key), 1u);
        EXPECT_EQ(occurrences(script, "JSON.parse('\"" + key + "\"')"), 1u);
        EXPECT_EQ(occurrences(script, "JSON.parse('\"" + forms.osName + "\"')"), 1u);
        EXPECT_EQ(occurrences(script, R"(JSON.parse('"plugin:__MIREL_CHANNEL__|fetch"'))"), 1u);
        EXPECT_EQ(occurrences(script, "IPC custom protocol failed, Mirel will now use the postMessage interface instead"), 1u);
        EXPECT_FALSE(hasPlaceholder(script));
    }
}

TEST(ScriptList, OrderWrappingAndFrames) {
    const auto forms = windowsPlatformForms(false);
    const std::string callScript = renderCallScript("k", forms);
    // The last group script asks to run in subframes too, while the first two do not, so the flags
    // below can tell a kept setting from a fixed one.
    ScriptListParams params{.windowLabel = "main",
                            .webviewLabel = "side",
                            .useHttpsScheme = false,
                            .callScript = callScript,
                            .forms = forms,
                            .groupScripts = {{pathGroupScript(forms), true},
                                             {eventGroupScript(), true},
                                             {windowGroupScript(forms), false}},
                            .freezePrototype = false};
    const auto list = buildScriptList(params);
    // Four fixed scripts come before the three group scripts. The size is asserted because the
    // checks below index up to 6.
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[0].source, bootstrapScript());
    EXPECT_EQ(list[1].source, callScript);
    EXPECT_EQ(list[2].source, metadataScript("main", "side"));
    EXPECT_NE(list[2].source.find(R"(currentWindow: { label: "main" })"), std::string::npos);
    EXPECT_NE(list[2].source.find(R"(currentWebview: { label: "side" })"), std::string::npos);
    EXPECT_EQ(list[3].source, mainScript(forms, false, false));
    // Each group script is wrapped in a function of its own, which keeps its declarations out of
    // the page's global scope and away from the other groups.
    EXPECT_EQ(list[4].source, "(function () { " + pathGroupScript(forms) + " })();");
    EXPECT_EQ(list[5].source, "(function () { " + eventGroupScript() + " })();");
    EXPECT_EQ(list[6].source, "(function () { " + windowGroupScript(forms) + " })();");
    // Covers the four fixed scripts and the two groups that asked for the main frame.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_TRUE(list[i].mainFrameOnly) << i;
    EXPECT_FALSE(list[6].mainFrameOnly);  // a group's own flag is kept
    for (const auto& script : list) EXPECT_FALSE(hasPlaceholder(script.source)) << script.source.substr(0, 200);
}

TEST(ScriptList, MainScriptPieces) {
    const auto forms = windowsPlatformForms(true);
    const std::string main = mainScript(forms, true, false);
    const std::string pieces[] = {patternPiece(), dispatchPiece(), corePiece(forms, true), eventPiece()};
    // Every search starts where the previous piece ended, so a piece in the wrong order is not
    // found and the test fails, even if the text occurs earlier.
    std::size_t at = 0;
    for (const auto& piece : pieces) {
        auto found = main.find(piece, at);
        ASSERT_NE(found, std::string::npos);
        at = found + piece.size();
    }
    EXPECT_EQ(main.find("Object.freeze(Object.prototype)"), std::string::npos);
    // The freeze has to come before the first piece. If it were absent, find would give npos, the
    // largest value, and this comparison would fail too.
    EXPECT_LT(mainScript(forms, true, true).find("Object.freeze(Object.prototype)"),
              mainScript(forms, true, true).find(patternPiece()));
    EXPECT_NE(corePiece(forms, true).find(R"(JSON.parse('"https"'))"), std::string::npos);
    EXPECT_NE(corePiece(forms, false).find(R"(JSON.parse('"http"'))"), std::string::npos);
    EXPECT_NE(patternPiece().find(R"(JSON.parse('{"pattern":"brownfield"}'))"), std::string::npos);
    EXPECT_NE(dispatchPiece().find(R"(JSON.parse('""'))"), std::string::npos);
    EXPECT_NE(pathGroupScript(forms).find(R"(sep: JSON.parse('"\\\\"'), delimiter: JSON.parse('";"'))"),
              std::string::npos);
    EXPECT_NE(eventPiece().find(R"(JSON.parse('"__internal_unstable_listeners_function_id__"'))"), std::string::npos);
}

TEST(ResultScript, JsonParseWrappingThreshold) {
    // Two brackets and two quotes take 4 bytes, which brings this text to exactly the limit.
    const std::string atLimit = "[\"" + std::string(kLiteralJsonLimit - 4, 'a') + "\"]";
    // The frame around the letters takes 6 bytes, so limit minus 5 letters gives one byte more
    // than the limit.
    const std::string overLimit = "{\"" + std::string(kLiteralJsonLimit - 5, 'b') + "\":1}";
    // These two sizes are the basis of the test, so it stops if the arithmetic above no longer
    // fits.
    ASSERT_EQ(atLimit.size(), kLiteralJsonLimit);
    ASSERT_EQ(overLimit.size(), kLiteralJsonLimit + 1);
    const std::string longText = "\"" + std::string(kLiteralJsonLimit * 2, 'c') + "\"";
    // The space in front is deliberate: the text is a list and longer than the limit, but its
    // first byte is not a bracket.
    const std::string longNumberList = " [" + std::string(kLiteralJsonLimit, '1') + "]";
    struct Case {
        std::string json;
        bool wrapped;
    };
    // Text at the limit stays literal and one byte more is wrapped, provided that it begins as an
    // object or a list. Putting atLimit into another pair of brackets adds 2 bytes and so crosses
    // the line.
    const Case cases[] = {
        {"42", false},
        {"null", false},
        {atLimit, false},
        {overLimit, true},
        {"[" + atLimit + "]", true},
        {longText, false},        // a string is never wrapped
        {longNumberList, false},  // must begin with { or [
        {"", false},
    };
    for (const auto& c : cases) {
        // Plain concatenation is enough for the expected text, because the wrapped cases contain
        // no apostrophe or backslash to escape.
        const std::string expected = c.wrapped ? "JSON.parse('" + c.json + "')" : c.json;
        EXPECT_EQ(resultScript(7, c.json), "window.__MIREL_INTERNALS__.runCallback(7, " + expected + ")")
            << c.json.substr(0, 20) << " (" << c.json.size() << " bytes)";
    }
    // The largest 32-bit id must be printed as unsigned; as a signed number it would become -1.
    EXPECT_EQ(resultScript(4294967295u, "{}"), "window.__MIREL_INTERNALS__.runCallback(4294967295, {})");
}

TEST(ResultScript, WrappedTextIsEscapedAndTooLongFormsStayLiteral) {
    // The first value contains an apostrophe, an escaped backslash and two escaped quotes. That
    // makes one apostrophe and four backslashes to escape, so the wrapped form is 14 + 5 = 19
    // bytes longer than the JSON. The padding pushes the text over the wrapping limit.
    const std::string json = "{\"k\":\"it's \\\\ \\\"q\\\"\",\"pad\":\"" + std::string(kLiteralJsonLimit, 'p') + "\"}";
    const std::string wrapped = callbackArgument(json);
    EXPECT_EQ(wrapped, "JSON.parse('" + escapeForSingleQuotes(json) + "')");
    EXPECT_NE(wrapped.find(R"(JSON.parse('{"k":"it\'s \\\\ \\"q\\"",)"), std::string::npos) << wrapped.substr(0, 40);
    EXPECT_EQ(resultScript(1, json), "window.__MIREL_INTERNALS__.runCallback(1, " + wrapped + ")");

    // The JSON.parse form of `json` is 14 bytes longer than json plus one
    // byte per escape; a form as long as the limit is not used.
    const std::size_t formLength = wrapped.size();
    // The second argument is an exclusive bound: one above the form's length still allows it, and
    // the length itself brings back the bare JSON.
    EXPECT_EQ(callbackArgument(json, formLength + 1), wrapped);
    EXPECT_EQ(callbackArgument(json, formLength), json);
    EXPECT_EQ(kMaxJsonParseFormLength, (std::size_t{1} << 30) - 2);
}

TEST(EventScripts, DeliveryScriptPieces) {
    // The ids are out of order on purpose: they must come out in the order given, and the largest
    // one without a sign.
    const std::uint32_t ids[] = {3, 1, 4294967295u};
    // The payload is JSON already and goes in as an object literal, not as quoted text. The test
    // of fn before the call makes the script do nothing in a page where that function was never
    // defined.
    EXPECT_EQ(events::deliveryScript("mirel://resize", R"({"width":1,"height":2})", ids),
              "(function () { const fn = window['__internal_unstable_listeners_function_id__']; fn && "
              "fn({event: 'mirel://resize', payload: {\"width\":1,\"height\":2}}, [3,1,4294967295]) })()");
    EXPECT_EQ(events::deliveryScript("", "null", {}),
              "(function () { const fn = window['__internal_unstable_listeners_function_id__']; fn && "
              "fn({event: '', payload: null}, []) })()");
    // Names the event rules refuse cannot leave the quotes.
    const std::string odd = events::deliveryScript("a'b\\c\nd\xE2\x80\xA8", "null", {});
    // The apostrophe, backslash and line feed are escaped, and so is U+2028, which older
    // JavaScript engines treat as a line break inside a string.
    EXPECT_NE(odd.find(R"(event: 'a\'b\\c\nd\u2028')"), std::string::npos) << odd;
    // Other text outside ASCII passes through as its own UTF-8 bytes.
    EXPECT_NE(events::deliveryScript("caf\xC3\xA9", "1", {}).find("event: 'caf\xC3\xA9'"), std::string::npos);
}

TEST(EventScripts, ListenScriptCarriesTheRecord) {
    // The handler id is above the signed 32-bit range, so a signed conversion on the way would
    // show up as a negative number.
    const std::string script =
        events::listenScript("mirel://resize", 12, Json{{"kind", "Window"}, {"label", "main"}}, 3000000000u);
    EXPECT_NE(script.find("window['__internal_unstable_listeners_object_id__']"), std::string::npos);
    // The event name is written as a JSON string here, in double quotes, unlike the single quotes
    // of the delivery script.
    EXPECT_NE(script.find(R"(listeners["mirel://resize"], 12, {)"), std::string::npos) << script;
    EXPECT_NE(script.find(R"(value: { target: {"kind":"Window","label":"main"}, handlerId: 3000000000 })"),
              std::string::npos)
        << script;
    // A property made with defineProperty cannot be deleted unless it is configurable, so without
    // this the listener's record could not be removed again.
    EXPECT_NE(script.find("configurable: true"), std::string::npos);
    // Invalid UTF-8 in a name does not throw; it becomes U+FFFD.
    EXPECT_NE(events::listenScript("a\xFF", 1, Json{{"kind", "Any"}}, 1).find("\"a\xEF\xBF\xBD\""), std::string::npos);
}

}  // namespace
}  // namespace pelo::bridge
