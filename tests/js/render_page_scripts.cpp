// Writes the page scripts the shell renders into JSON files for the node
// tests of this folder:
//
//   render_page_scripts OUTDIR
//
// OUTDIR/linux.json, windows-http.json, windows-https.json: the platform
//   forms, the invoke key, the script list of a web view "main" and each
//   script and piece on its own;
// OUTDIR/events.json: listen and delivery scripts for fixed cases;
// OUTDIR/results.json: result scripts for fixed answers;
// OUTDIR/documents.json: the guard put before every script for a document
//   (for the id of 32 zeros, which a test replaces with a page's own id) and
//   every form of script the shell sends a document, without the guard.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/json.hpp"
#include "bridge/channels.hpp"
#include "bridge/event_scripts.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/result_script.hpp"

namespace {

using pelo::Json;
namespace bridge = pelo::bridge;

// A key made of Z85 characters, among them every mark the alphabet has.
constexpr std::string_view kInvokeKey = "x9A.-:+=^!/*?&<>()[]";

// Renders one platform's file: the script list as a whole and its parts under "pieces". The scheme
// flag has to agree with the forms passed in, as main does for Windows by giving the same value to
// both.
Json platformFile(const pelo::host::PlatformForms& forms, bool useHttpsScheme) {
    // Rendered once and used twice, so the call script given to the list and the piece of that
    // name are the same text.
    std::string callScript = bridge::renderCallScript(kInvokeKey, forms);
    // These are the plain group texts. The pieces further down hold the same three after
    // wrapGroupScript, so a test can load one group without the rest of the list.
    std::vector<pelo::host::UserScript> groups = {
        {bridge::pathGroupScript(forms), true},
        {bridge::eventGroupScript(), true},
        {bridge::windowGroupScript(forms), true},
    };
    // The list is built with the prototype left unfrozen; the frozen variant appears only as the
    // piece "mainFrozen".
    bridge::ScriptListParams params{.windowLabel = "main",
                                    .webviewLabel = "main-view",
                                    .useHttpsScheme = useHttpsScheme,
                                    .callScript = callScript,
                                    .forms = forms,
                                    .groupScripts = groups,
                                    .freezePrototype = false};
    // An array keeps the order buildScriptList gave, so a test can run the scripts in that same
    // order.
    Json list = Json::array();
    for (const auto& script : bridge::buildScriptList(params))
        list.push_back({{"source", script.source}, {"mainFrameOnly", script.mainFrameOnly}});

    // The separators are turned into one-character strings because a bare char would be stored in
    // the JSON as a number.
    return {
        {"forms",
         {{"osName", forms.osName},
          {"ipcBase", forms.ipcBase},
          {"appOriginBase", forms.appOriginBase},
          {"hostChannelBootstrap", forms.hostChannelBootstrap},
          {"sep", std::string(1, forms.pathSeparator)},
          {"delimiter", std::string(1, forms.pathDelimiter)}}},
        {"useHttpsScheme", useHttpsScheme},
        {"invokeKey", kInvokeKey},
        {"list", list},
        {"pieces",
         {{"bootstrap", bridge::bootstrapScript()},
          {"callScript", callScript},
          {"metadata", bridge::metadataScript("main", "main-view")},
          {"main", bridge::mainScript(forms, useHttpsScheme, false)},
          {"mainFrozen", bridge::mainScript(forms, useHttpsScheme, true)},
          {"pattern", bridge::patternPiece()},
          {"dispatch", bridge::dispatchPiece()},
          {"core", bridge::corePiece(forms, useHttpsScheme)},
          {"event", bridge::eventPiece()},
          {"pathGroup", bridge::wrapGroupScript(bridge::pathGroupScript(forms))},
          {"eventGroup", bridge::wrapGroupScript(bridge::eventGroupScript())},
          {"windowGroup", bridge::wrapGroupScript(bridge::windowGroupScript(forms))}}},
    };
}

// Each case is written with its inputs beside the script made from them, so a test can work out
// what the script should do without repeating the values.
Json eventsFile() {
    struct Listen {
        const char* name;
        const char* event;
        std::uint32_t id;
        Json target;
        std::uint32_t handler;
    };
    // Ids 1 and 2 listen to the same event with different targets, and each case has a handler
    // number of its own, so a test can tell which listener ran. The last two cases cover a name
    // outside ASCII and an empty name.
    const std::vector<Listen> listens = {
        {"resizeWindow", "mirel://resize", 1, {{"kind", "Window"}, {"label", "main"}}, 501},
        {"resizeAny", "mirel://resize", 2, {{"kind", "Any"}}, 502},
        {"greet", "greet", 3, {{"kind", "Webview"}, {"label", "main-view"}}, 503},
        {"accented", "caf\xC3\xA9", 4, {{"kind", "AnyLabel"}, {"label", "main"}}, 504},
        {"empty", "", 5, {{"kind", "App"}}, 505},
    };
    struct Delivery {
        const char* name;
        const char* event;
        const char* payload;
        std::vector<std::uint32_t> ids;
    };
    // The ids are chosen for their edges: "resize" names 2 before 1 and adds 9, which no listen
    // case registers; "resizeNoIds" names none; "nobody" uses id 1, which belongs to a listener of
    // another event.
    const std::vector<Delivery> deliveries = {
        {"resize", "mirel://resize", R"({"width":800,"height":600})", {2, 1, 9}},
        {"resizeNoIds", "mirel://resize", "null", {}},
        {"greet", "greet", "null", {3}},
        {"accented", "caf\xC3\xA9", R"("x")", {4}},
        {"empty", "", "[1,2]", {5}},
        {"nobody", "nobody", "null", {1}},
    };
    // Cases are stored under their names, so a name must be unique within its group; a second one
    // would silently replace the first.
    Json listen = Json::object(), delivery = Json::object();
    for (const auto& l : listens)
        listen[l.name] = {{"event", l.event}, {"id", l.id}, {"target", l.target}, {"handler", l.handler},
                          {"script", bridge::events::listenScript(l.event, l.id, l.target, l.handler)}};
    // The payload goes to the script as JSON text but into the file as a parsed value, so a test
    // can compare it directly with what a handler receives.
    for (const auto& d : deliveries)
        delivery[d.name] = {{"event", d.event},
                            {"payload", Json::parse(d.payload)},
                            {"ids", d.ids},
                            {"script", bridge::events::deliveryScript(d.event, d.payload, d.ids)}};
    Json unlisten = Json::object();
    // Besides a plain removal, these cover id 77, which no listen case uses, and an event without
    // listeners paired with an id that another event holds.
    const std::vector<std::tuple<const char*, const char*, std::uint32_t>> unlistens = {
        {"resizeAny", "mirel://resize", 2}, {"unknownId", "mirel://resize", 77}, {"nobody", "nobody", 1}};
    for (const auto& [name, event, id] : unlistens)
        unlisten[name] = {{"event", event}, {"id", id}, {"script", bridge::events::unlistenScript(event, id)}};
    return {{"listen", listen}, {"delivery", delivery}, {"unlisten", unlisten}};
}

Json resultsFile() {
    // A large object whose strings hold quotes, backslashes and line breaks,
    // so that the JSON.parse('...') form has to escape them.
    Json big = Json::object();
    // The size is measured on the dumped text, and the loop stops at the first size above the
    // limit, so the object stays large enough if the limit changes. The three escaped bytes are
    // U+2028, a line separator that older JavaScript did not allow raw inside a string literal.
    for (int i = 0; big.dump().size() <= bridge::kLiteralJsonLimit; ++i)
        big["k" + std::to_string(i)] = "it's a \\ \"quoted\"\nline \xE2\x80\xA8 " + std::to_string(i);
    Json bigArray = Json::array();
    while (bigArray.dump().size() <= bridge::kLiteralJsonLimit) bigArray.push_back("a'b\\c");
    // A top-level string and not an object or array. JSON leaves apostrophes as they are, so a
    // script that puts this text between single quotes has to escape all of them.
    const std::string bigString = Json(std::string(bridge::kLiteralJsonLimit + 100, '\'')).dump();
    const std::vector<std::pair<std::string, std::string>> answers = {
        {"small", R"({"width":1280,"height":800})"},
        {"number", "42"},
        {"null", "null"},
        {"bigObject", big.dump()},
        {"bigArray", bigArray.dump()},
        {"bigString", bigString},
    };
    Json out = Json::object();
    // The answer is kept as the exact text given to resultScript, not parsed, so a test can parse
    // it and compare that with what the script delivers to callback 777.
    for (const auto& [name, json] : answers)
        out[name] = {{"json", json}, {"script", bridge::resultScript(777, json)}};
    return out;
}

// Collects one script of each form under a name. The answers, messages and payloads carry the word
// "secret", which gives a test a mark to look for.
Json documentsFile() {
    const std::string zeros(bridge::kDocumentIdLength, '0');
    const bridge::PageDocument document{"main", 1, zeros};
    // The channel calls below share this queue. A braced list is evaluated from top to bottom, so
    // the order of the rows is the order in which the queue sees the messages.
    bridge::ChannelDataQueue queue;
    // The channel calls need somewhere to put this result; only the scripts they return are
    // written to the file.
    std::optional<std::uint32_t> parked;
    // The wrapping {"secret":""} adds 13 characters to a filler as long as the limit, so the
    // message is 13 over it and cannot count as inline.
    const std::string big = "{\"secret\":\"" + std::string(bridge::kInlineJsonLimit, 's') + "\"}";
    Json bigAnswer = Json::object();
    // Grown past the literal limit as in resultsFile, with an apostrophe and a backslash in each
    // value so that escaping is exercised here too.
    for (int i = 0; bigAnswer.dump().size() <= bridge::kLiteralJsonLimit; ++i)
        bigAnswer["secret" + std::to_string(i)] = "it's \\ a secret";
    const std::uint32_t ids[] = {3, 4};
    // Channel 779 is shown through its whole life: messages with index 0 and 1, then an end with
    // index 2. The callback channel rows pass no index at all.
    const Json forms = {
        {"result", bridge::resultScript(777, R"({"secret":"answer"})")},
        {"resultJsonParse", bridge::resultScript(777, bigAnswer.dump())},
        {"error", bridge::resultScript(778, R"("secret refusal")")},
        {"callbackChannelParked",
         bridge::channelMessageScript(queue, document, 777, std::nullopt, {false, big}, parked)},
        {"callbackChannelRaw",
         bridge::channelMessageScript(queue, document, 777, std::nullopt, {true, "secret"}, parked)},
        {"channelMessage", bridge::channelMessageScript(queue, document, 779, 0, {false, R"("secret")"}, parked)},
        {"channelMessageParked", bridge::channelMessageScript(queue, document, 779, 1, {false, big}, parked)},
        {"channelEnd", bridge::channelEndScript(779, 2)},
        {"listen", bridge::events::listenScript("ping", 3, Json{{"kind", "Any"}}, 780)},
        {"delivery", bridge::events::deliveryScript("ping", R"({"secret":"event"})", ids)},
        {"unlisten", bridge::events::unlistenScript("ping", 3)},
        {"console", "console.error(\"JSON error: invalid header `Authorization` `secret`\")"},
    };
    return {{"zeroId", zeros}, {"guard", bridge::documentGuard(zeros)}, {"noIdGuard", bridge::documentGuard("")},
            {"forms", forms}};
}

// Gives false when the file cannot be opened, since writes to a failed stream do nothing. Text
// that is not valid UTF-8 makes the strict dump throw instead of being replaced, and main reports
// that. Binary mode keeps line ends at one byte on Windows.
bool writeJson(const std::filesystem::path& path, const Json& value) {
    std::ofstream f(path, std::ios::binary);
    f << value.dump(2, ' ', false, Json::error_handler_t::strict) << '\n';
    return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: render_page_scripts OUTDIR\n";
        return 2;
    }
    // Covers rendering as well as writing: a folder that cannot be made or a failed dump ends in a
    // message and status 1, so the caller sees a failed run.
    try {
        std::filesystem::path dir = argv[1];
        std::filesystem::create_directories(dir);
        // The chain stops at the first file that fails, and the later ones are neither rendered
        // nor written. A folder from a failed run can therefore hold a mix of new files and older
        // ones.
        bool ok = writeJson(dir / "linux.json", platformFile(bridge::linuxPlatformForms(), false)) &&
                  writeJson(dir / "windows-http.json", platformFile(bridge::windowsPlatformForms(false), false)) &&
                  writeJson(dir / "windows-https.json", platformFile(bridge::windowsPlatformForms(true), true)) &&
                  writeJson(dir / "events.json", eventsFile()) && writeJson(dir / "results.json", resultsFile()) &&
                  writeJson(dir / "documents.json", documentsFile());
        if (!ok) {
            std::cerr << "render_page_scripts: cannot write to " << dir << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "render_page_scripts: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
