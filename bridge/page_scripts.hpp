#pragma once
// The scripts the shell places in every document of its web views: template
// rendering, the per-process call script, the per-web-view script list and
// the command groups' page scripts. The templates themselves are the files
// of bridge/js/.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "host/seam/host.hpp"
#include "host/common/platform_forms.hpp"

namespace pelo::bridge {

// The command with which a page fetches data the shell parked for a channel.
inline constexpr std::string_view kFetchChannelDataCommand = "plugin:__MIREL_CHANNEL__|fetch";

// ---- template rendering ----------------------------------------------------

// One placeholder of a template and the text that takes its place.
struct Replacement {
    std::string placeholder;
    std::string text;
};

// "__TEMPLATE_<name>__", replaced by an expression that yields `value`:
// JSON.parse('<JSON text of value, escaped for single quotes>').
Replacement templateValue(std::string_view name, const Json& value);
// "__RAW_<name>__", replaced by `text` as it is.
Replacement rawValue(std::string_view name, std::string text);

// Replaces every occurrence of every placeholder in one pass over `source`;
// all other bytes are kept. Inserted text is never scanned again, so a value
// that happens to contain a placeholder's name stays as it is.
std::string renderTemplate(std::string_view source, std::span<const Replacement> replacements);

// `text` with a backslash put before every backslash and every single quote.
std::string escapeForSingleQuotes(std::string_view text);
// "JSON.parse('" + escapeForSingleQuotes(jsonText) + "')".
std::string jsonParseExpression(std::string_view jsonText);

// ---- platform forms --------------------------------------------------------

// The hosts' own (host/common/platform_forms.hpp), for scripts rendered without a
// host.
using host::linuxPlatformForms;
using host::windowsPlatformForms;

// ---- scripts ---------------------------------------------------------------

// The call script (entry 2 of every list), rendered once per process.
std::string renderCallScript(std::string_view invokeKey, const host::PlatformForms& forms);

// Entry 1: window.isMirel and the bridge object.
std::string bootstrapScript();
// Entry 3: the labels of the window and the web view.
std::string metadataScript(std::string_view windowLabel, std::string_view webviewLabel);

// The pieces of the main script, and the main script (entry 4) made of them.
// `useHttpsScheme` picks the scheme prefix of convertFileSrc on Windows; on
// other platforms convertFileSrc does not use it.
std::string freezePrototypePiece(bool freezePrototype);
std::string patternPiece();
std::string dispatchPiece();
std::string corePiece(const host::PlatformForms& forms, bool useHttpsScheme);
std::string eventPiece();
std::string mainScript(const host::PlatformForms& forms, bool useHttpsScheme, bool freezePrototype);

// The command groups' page scripts, unwrapped (buildScriptList wraps them).
std::string pathGroupScript(const host::PlatformForms& forms);
std::string eventGroupScript();
std::string windowGroupScript(const host::PlatformForms& forms);

// "(function () { " + script + " })();"
std::string wrapGroupScript(std::string_view script);

struct ScriptListParams {
    std::string_view windowLabel;
    std::string_view webviewLabel;
    bool useHttpsScheme = false;
    std::string_view callScript;  // from renderCallScript
    host::PlatformForms forms;
    // The command groups' scripts in registration order, unwrapped.
    std::vector<host::UserScript> groupScripts;
    bool freezePrototype = false;
};

// The document-creation scripts of one web view, in order: bootstrap, call
// script, metadata, main script, then each group script wrapped. The host adds
// its own host-channel bootstrap (forms.hostChannelBootstrap) before them.
std::vector<host::UserScript> buildScriptList(const ScriptListParams& params);

}  // namespace pelo::bridge
