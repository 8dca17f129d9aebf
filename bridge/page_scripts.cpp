/*
 * Fills script templates with values and puts the results together into the list of scripts a web
 * view runs when a document is created. Each function picks a template, wraps its values as
 * Replacements and passes them to renderTemplate, which does the substitution in one pass. Larger
 * scripts are built from the inside out: a piece is rendered first and then inserted as raw text
 * into the next template. buildScriptList comes last and expects the call script and the group
 * scripts to be rendered already.
 */
#include "bridge/page_scripts.hpp"

#include <algorithm>
#include <array>

#include "bridge/event_scripts.hpp"
#include "bridge/script_templates.hpp"

namespace pelo::bridge {

namespace {

// JSON text that never throws: invalid UTF-8 in a string becomes U+FFFD.
std::string jsonText(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string render(std::string_view source, std::initializer_list<Replacement> replacements) {
    return renderTemplate(source, std::span<const Replacement>(replacements.begin(), replacements.size()));
}

Json osNameValue(const host::PlatformForms& forms) { return Json(forms.osName); }

}  // namespace

// ---- template rendering ----------------------------------------------------

Replacement templateValue(std::string_view name, const Json& value) {
    // The name is used exactly as given, so it must match the template's spelling; a placeholder
    // without a matching replacement stays in the output.
    std::string placeholder = "__TEMPLATE_";
    placeholder.append(name).append("__");
    return {std::move(placeholder), jsonParseExpression(jsonText(value))};
}

Replacement rawValue(std::string_view name, std::string text) {
    std::string placeholder = "__RAW_";
    placeholder.append(name).append("__");
    return {std::move(placeholder), std::move(text)};
}

std::string renderTemplate(std::string_view source, std::span<const Replacement> replacements) {
    std::string out;
    // Enough when each placeholder occurs at most once; repeated ones only make the string grow.
    out.reserve(source.size() + [&] {
        std::size_t extra = 0;
        for (const auto& r : replacements) extra += r.text.size();
        return extra;
    }());
    std::size_t pos = 0;
    while (pos < source.size()) {
        // The search jumps from one double underscore to the next, so a placeholder that did not
        // begin with two underscores would never be found.
        std::size_t next = source.find("__", pos);
        if (next == std::string_view::npos) break;
        // The longest placeholder that starts here, if any.
        const Replacement* match = nullptr;
        for (const auto& r : replacements) {
            // Where one placeholder is the beginning of another, the longer one wins whatever
            // their order in the list: with "__RAW_a__" and "__RAW_a__b__", the text
            // "__RAW_a__b__" takes the second.
            if (!r.placeholder.empty() && source.substr(next).starts_with(r.placeholder) &&
                (match == nullptr || r.placeholder.size() > match->placeholder.size()))
                match = &r;
        }
        if (match == nullptr) {
            // Moves on by a single character, since a placeholder may begin at the second
            // underscore. In "___RAW_x__" nothing matches at 0, one underscore is copied, and
            // "__RAW_x__" is found at 1.
            out.append(source.substr(pos, next + 1 - pos));
            pos = next + 1;
            continue;
        }
        out.append(source.substr(pos, next - pos));
        out.append(match->text);
        pos = next + match->placeholder.size();
    }
    // Copies the rest after the last placeholder, or the whole source when it has none.
    out.append(source.substr(std::min(pos, source.size())));
    return out;
}

std::string escapeForSingleQuotes(std::string_view text) {
    std::size_t count = static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return c == '\\' || c == '\''; }));
    std::string out;
    out.reserve(text.size() + count);
    for (char c : text) {
        if (c == '\\' || c == '\'') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string jsonParseExpression(std::string_view jsonText) {
    // The text is read twice in the page, first as a script string and then as JSON, so the JSON's
    // own backslashes must be doubled. The value a"b has the JSON text "a\"b", goes into the
    // script as "a\\"b", and JSON.parse sees "a\"b" again.
    std::string escaped = escapeForSingleQuotes(jsonText);
    std::string out;
    // 14 is the length of the fixed text: 12 characters before the JSON and 2 after it.
    out.reserve(escaped.size() + 14);
    out.append("JSON.parse('").append(escaped).append("')");
    return out;
}

// ---- scripts ---------------------------------------------------------------

std::string renderCallScript(std::string_view invokeKey, const host::PlatformForms& forms) {
    // The message function goes in as source code, not as a string value. Being inserted text it
    // is not scanned, so a placeholder inside it would not be filled from this list.
    return render(templates::call_script_js,
                  {rawValue("process_ipc_message_fn", std::string(templates::process_ipc_message_js)),
                   templateValue("os_name", osNameValue(forms)),
                   templateValue("fetch_channel_data_command", Json(kFetchChannelDataCommand)),
                   templateValue("invoke_key", Json(invokeKey))});
}

std::string bootstrapScript() { return std::string(templates::bootstrap_js); }

std::string metadataScript(std::string_view windowLabel, std::string_view webviewLabel) {
    // The labels go in as JSON string literals with their quotes, so the label main is written as
    // "main" and the template must not add quotes of its own.
    return render(templates::metadata_js, {rawValue("window_label", jsonText(Json(windowLabel))),
                                           rawValue("webview_label", jsonText(Json(webviewLabel)))});
}

std::string freezePrototypePiece(bool freezePrototype) {
    return freezePrototype ? "Object.freeze(Object.prototype)" : "";
}

std::string patternPiece() {
    return render(templates::pattern_js, {templateValue("pattern", Json{{"pattern", "brownfield"}})});
}

std::string dispatchPiece() {
    return render(templates::dispatch_js, {templateValue("isolation_origin", Json(""))});
}

std::string corePiece(const host::PlatformForms& forms, bool useHttpsScheme) {
    return render(templates::core_js, {templateValue("os_name", osNameValue(forms)),
                                       templateValue("protocol_scheme", Json(useHttpsScheme ? "https" : "http"))});
}

std::string eventPiece() {
    // These are the names that the listen, unlisten and delivery scripts use. Were they to differ,
    // delivery scripts would find no function and quietly do nothing.
    return render(templates::event_dispatch_js,
                  {templateValue("listeners_object_name", Json(events::kListenersObjectName)),
                   templateValue("function_name", Json(events::kListenersFunctionName))});
}

std::string mainScript(const host::PlatformForms& forms, bool useHttpsScheme, bool freezePrototype) {
    // Every piece has to be fully rendered before it is handed over, because renderTemplate does
    // not look for placeholders in inserted text.
    return render(templates::main_js, {rawValue("freeze_prototype", freezePrototypePiece(freezePrototype)),
                                       rawValue("pattern_script", patternPiece()),
                                       rawValue("ipc_script", dispatchPiece()),
                                       rawValue("core_script", corePiece(forms, useHttpsScheme)),
                                       rawValue("event_initialization_script", eventPiece())});
}

std::string pathGroupScript(const host::PlatformForms& forms) {
    // The character is made a string first, since Json would store a bare char as a number. A
    // backslash then passes through both escapings and arrives in the page as one backslash.
    return render(templates::path_group_js,
                  {templateValue("sep", Json(std::string(1, forms.pathSeparator))),
                   templateValue("delimiter", Json(std::string(1, forms.pathDelimiter)))});
}

std::string eventGroupScript() {
    std::string unregister = render(templates::unregister_listener_js,
                                    {templateValue("listeners_object_name", Json(events::kListenersObjectName))});
    return render(templates::event_group_js, {rawValue("unregister_listener_function", std::move(unregister))});
}

std::string windowGroupScript(const host::PlatformForms& forms) {
    return render(templates::window_group_js, {templateValue("os_name", osNameValue(forms))});
}

std::string wrapGroupScript(std::string_view script) {
    std::string out;
    // 21 is the wrapper's length, 15 characters before the script and 6 after it.
    out.reserve(script.size() + 21);
    // The function scope keeps a group's own declarations from colliding with those of other
    // groups. The closing text follows on the same line, so a script must not end in an
    // unterminated line comment.
    out.append("(function () { ").append(script).append(" })();");
    return out;
}

std::vector<host::UserScript> buildScriptList(const ScriptListParams& params) {
    std::vector<host::UserScript> list;
    list.reserve(4 + params.groupScripts.size());
    // The order of the pushes is the order of the list. The four fixed scripts are marked main
    // frame only, while each group script keeps the flag it came with.
    list.push_back({bootstrapScript(), true});
    list.push_back({std::string(params.callScript), true});
    list.push_back({metadataScript(params.windowLabel, params.webviewLabel), true});
    list.push_back({mainScript(params.forms, params.useHttpsScheme, params.freezePrototype), true});
    for (const auto& group : params.groupScripts)
        list.push_back({wrapGroupScript(group.source), group.mainFrameOnly});
    return list;
}

}  // namespace pelo::bridge
