#pragma once
// What the Linux host tells the engine about the person rather than the page:
// the languages text fields are spell-checked in, and the name a screen reader
// gives the web view. Pure rules; host/gtk hands them to WebKitGTK.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelo::host {

// The product's name, which the web view carries while its page has no title.
inline constexpr std::string_view kProductName = "Vantorel Pelo";

// The name of the web view for a screen reader: the page's title (trimmed of
// surrounding white space), or kProductName while there is none.
std::string webViewAccessibleName(std::string_view title);

// The spelling language used when the locale names none.
inline constexpr std::string_view kFallbackSpellingLanguage = "en_US";

// The languages to spell-check in, as dictionary names ("en_US", "de_DE",
// "pt"), best first, from the environment as gettext reads it: the list in
// LANGUAGE (colon-separated), then the first of LC_ALL, LC_MESSAGES and LANG
// that is set and not empty. A locale's codeset and modifier go
// ("de_DE.UTF-8@euro" -> "de_DE"); "C", "POSIX" and names that are not
// language tags are skipped; each language counts once. LANGUAGE counts only
// under a locale other than C/POSIX, as in gettext. Nothing left gives
// kFallbackSpellingLanguage.
std::vector<std::string> spellingLanguages(const std::function<std::optional<std::string>(const char*)>& env);

}  // namespace pelo::host
