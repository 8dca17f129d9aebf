/*
 * Builds the JavaScript text that passes a JSON answer to a page callback. Both public functions
 * first let wantsJsonParse choose the form, then reserve the exact length and append, so a large
 * answer is written without the string growing on the way. The escape count found during the
 * choice is reused for that length.
 */
#include "bridge/result_script.hpp"

#include <algorithm>

namespace pelo::bridge {

namespace {

constexpr std::string_view kRunCallbackOpen = "window.__MIREL_INTERNALS__.runCallback(";
constexpr std::string_view kJsonParseOpen = "JSON.parse('";
constexpr std::string_view kJsonParseClose = "')";

std::size_t escapeCount(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return c == '\\' || c == '\''; }));
}

// Whether `json` goes into the JSON.parse form; `escapes` is escapeCount(json)
// when it was needed.
bool wantsJsonParse(std::string_view json, std::size_t maxFormLength, std::size_t& escapes) {
    // The size test comes first, so front() is never reached for empty text. When this returns
    // false, `escapes` keeps the caller's 0.
    if (json.size() <= kLiteralJsonLimit || (json.front() != '{' && json.front() != '[')) return false;
    escapes = escapeCount(json);
    // For 20000 bytes with 5 quotes or backslashes the form is 12 + 20000 + 5 + 2 = 20019 long.
    return kJsonParseOpen.size() + json.size() + escapes + kJsonParseClose.size() < maxFormLength;
}

void appendArgument(std::string& out, std::string_view json, bool wrapped) {
    if (!wrapped) {
        out.append(json);
        return;
    }
    out.append(kJsonParseOpen);
    for (char c : json) {
        // The script's own string literal takes one level of escaping away, so JSON.parse sees the
        // original: \n in the JSON is written as \\n here.
        if (c == '\\' || c == '\'') out.push_back('\\');
        out.push_back(c);
    }
    out.append(kJsonParseClose);
}

std::size_t argumentSize(std::string_view json, bool wrapped, std::size_t escapes) {
    return wrapped ? kJsonParseOpen.size() + json.size() + escapes + kJsonParseClose.size() : json.size();
}

}  // namespace

std::string callbackArgument(std::string_view json, std::size_t maxFormLength) {
    std::size_t escapes = 0;
    bool wrapped = wantsJsonParse(json, maxFormLength, escapes);
    std::string out;
    out.reserve(argumentSize(json, wrapped, escapes));
    appendArgument(out, json, wrapped);
    return out;
}

std::string resultScript(std::uint32_t callbackId, std::string_view json) {
    std::size_t escapes = 0;
    bool wrapped = wantsJsonParse(json, kMaxJsonParseFormLength, escapes);
    std::string id = std::to_string(callbackId);
    std::string out;
    // The 2 is for ", " and the 1 for the closing parenthesis.
    out.reserve(kRunCallbackOpen.size() + id.size() + 2 + argumentSize(json, wrapped, escapes) + 1);
    out.append(kRunCallbackOpen).append(id).append(", ");
    appendArgument(out, json, wrapped);
    out.push_back(')');
    return out;
}

}  // namespace pelo::bridge
