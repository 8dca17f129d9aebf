/*
 * Checks two functions that turn surroundings into page settings: the spelling languages from the
 * locale variables, and the accessible name of a web view from its title. The languages are read
 * through a lookup function passed in, so the tests supply their own variables and do not depend
 * on the machine's locale.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/browser/page_settings.hpp"

namespace pelo::host {
namespace {

TEST(UnitPageSettings, SpellingLanguagesFollowTheLocaleAsGettextReadsIt) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        const char* what;
        Env env;
        std::vector<std::string> languages;
    };
    // The locale is the first non-empty value of LC_ALL, LC_MESSAGES and LANG. LANGUAGE is put
    // before it only when that locale is a real one, not C, POSIX or unset. In the row with bad
    // entries only "de_AT" passes the check, and the locale then adds the same tag, which is not
    // repeated. An empty result becomes "en_US".
    const Case cases[] = {
        {"nothing set", {}, {"en_US"}},
        {"LANG alone", {{"LANG", "de_DE.UTF-8"}}, {"de_DE"}},
        {"codeset and modifier go", {{"LANG", "ca_ES.UTF-8@valencia"}}, {"ca_ES"}},
        {"a language without territory", {{"LANG", "pt"}}, {"pt"}},
        {"a numeric territory", {{"LANG", "es_419.UTF-8"}}, {"es_419"}},
        {"LC_MESSAGES before LANG", {{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, {"fr_FR"}},
        {"LC_ALL before both", {{"LANG", "de_DE"}, {"LC_MESSAGES", "fr_FR"}, {"LC_ALL", "it_IT.UTF-8"}}, {"it_IT"}},
        {"an empty LC_ALL is not set", {{"LC_ALL", ""}, {"LANG", "nl_NL.UTF-8"}}, {"nl_NL"}},
        {"LANGUAGE first, then the locale, each once",
         {{"LANGUAGE", "fr_CA:fr:en_GB"}, {"LANG", "fr_CA.UTF-8"}},
         {"fr_CA", "fr", "en_GB"}},
        {"LANGUAGE's empty and bad entries skipped",
         {{"LANGUAGE", ":de_AT::../../etc:EN_us:x:"}, {"LANG", "de_AT.UTF-8"}},
         {"de_AT"}},
        {"C locale: LANGUAGE does not count", {{"LANGUAGE", "de_DE"}, {"LANG", "C.UTF-8"}}, {"en_US"}},
        {"POSIX", {{"LC_ALL", "POSIX"}}, {"en_US"}},
        {"no locale at all: LANGUAGE does not count", {{"LANGUAGE", "de_DE"}}, {"en_US"}},
        {"not a language tag", {{"LANG", "en_US/../../x"}}, {"en_US"}},
        {"a territory in lower case is not one", {{"LANG", "en_us.UTF-8"}}, {"en_US"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A missing variable gives nullopt and an empty one an empty string, so the rows can tell
        // the two apart.
        auto env = [&](const char* name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            if (it == c.env.end()) return std::nullopt;
            return it->second;
        };
        EXPECT_EQ(spellingLanguages(env), c.languages);
    }
}

// White space around a title is trimmed before the test for emptiness, so a title of blanks alone
// falls back to the product name too.
TEST(UnitPageSettings, TheWebViewIsNamedByItsTitleOrTheProduct) {
    EXPECT_EQ(webViewAccessibleName("Orders - ERP"), "Orders - ERP");
    EXPECT_EQ(webViewAccessibleName("  Orders \n"), "Orders");
    EXPECT_EQ(webViewAccessibleName(""), "Vantorel Pelo");
    EXPECT_EQ(webViewAccessibleName(" \t\n"), "Vantorel Pelo");
}

}  // namespace
}  // namespace pelo::host
