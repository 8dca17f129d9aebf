/*
 * Works out the web view's accessible name from the page title, and the spelling languages from
 * the locale variables. The environment is reached only through the function passed in, so the
 * result depends on the arguments alone. Each candidate locale goes through the same reduction to
 * a dictionary name, whichever variable it came from.
 */
#include "host/browser/page_settings.hpp"

#include <algorithm>

namespace pelo::host {

namespace {

// These tests cover ASCII only and accept any char value, unlike std::isspace and its kin, which
// depend on the C locale and are undefined for negative values.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "de_DE.UTF-8@euro" -> "de_DE"; "" when what is left is not a language
// (two or three lower-case letters) with an optional territory (two
// upper-case letters or three digits).
std::string dictionaryName(std::string_view locale) {
    locale = locale.substr(0, locale.find_first_of(".@"));
    const auto underscore = locale.find('_');
    const std::string_view language = locale.substr(0, underscore);
    if (language.size() < 2 || language.size() > 3 || !std::ranges::all_of(language, isLower)) return {};
    if (underscore == std::string_view::npos) return std::string(language);
    const std::string_view territory = locale.substr(underscore + 1);
    const bool letters = territory.size() == 2 && std::ranges::all_of(territory, isUpper);
    const bool digits = territory.size() == 3 && std::ranges::all_of(territory, isDigit);
    // "pt_BR" and "es_419" pass; "en_us" does not, because its territory is in lower case.
    if (!letters && !digits) return {};
    return std::string(locale);
}

// The codeset is cut off first, so "C.UTF-8" counts as "C".
bool isPlainLocale(std::string_view locale) {
    locale = locale.substr(0, locale.find_first_of(".@"));
    return locale == "C" || locale == "POSIX";
}

}  // namespace

std::string webViewAccessibleName(std::string_view title) {
    while (!title.empty() && isSpace(title.front())) title.remove_prefix(1);
    while (!title.empty() && isSpace(title.back())) title.remove_suffix(1);
    return std::string(title.empty() ? kProductName : title);
}

std::vector<std::string> spellingLanguages(const std::function<std::optional<std::string>(const char*)>& env) {
    std::vector<std::string> out;
    // The first mention keeps its place: LANGUAGE "de:en_GB:de" with LANG "en_GB.UTF-8" gives
    // "de", "en_GB".
    auto add = [&](std::string_view locale) {
        std::string name = dictionaryName(locale);
        if (!name.empty() && std::ranges::find(out, name) == out.end()) out.push_back(std::move(name));
    };
    std::optional<std::string> locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = env(name);
        // A variable set to the empty string counts as unset, and the search goes on to the next.
        if (value && !value->empty()) {
            locale = std::move(value);
            break;
        }
    }
    if (locale && !isPlainLocale(*locale)) {
        if (auto list = env("LANGUAGE")) {
            std::string_view rest = *list;
            while (!rest.empty()) {
                const auto colon = rest.find(':');
                add(rest.substr(0, colon));
                // An empty element, as in "de::en", reaches add as an empty text and is dropped
                // there.
                rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
            }
        }
        add(*locale);
    }
    if (out.empty()) out.emplace_back(kFallbackSpellingLanguage);
    return out;
}

}  // namespace pelo::host
