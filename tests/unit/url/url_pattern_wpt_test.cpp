// The URL pattern matcher against the public URL Pattern conformance cases
// (testdata/wpt/urlpatterntestdata.json).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "base/json.hpp"
#include "base/url_pattern.hpp"

namespace pelo {
namespace {

// Reads a JSON array of cases, builds a URL pattern from each case's constructor arguments, and
// compares its component patterns and match result with what the case expects. The text is
// repaired before parsing, the arguments become a pattern or a "cannot be expressed here" answer,
// and the checker returns an empty string or a description of the first mismatch. Expected values
// that a case leaves out are worked out from its arguments and base URL. Cases that cannot be run
// are tallied by reason and kept out of the pass count. This array sets the order in which
// components are checked, and so which mismatch is reported first.
const char* const kComponents[] = {"protocol", "username", "password", "hostname",
                                   "port",     "pathname", "search",   "hash"};

// The data holds lone UTF-16 surrogates ("\ud83d \udeb2"), which the page
// turns into U+FFFD before a pattern sees them; the JSON reader refuses them,
// so they are rewritten as \ufffd first.
std::string replaceLoneSurrogates(const std::string& text) {
    // The length check comes first, so an index at or past the end gives -1 instead of reading
    // outside the text; the lookup of a second unit at i + 6 relies on that.
    auto unitAt = [&](size_t i) -> int {  // the value of "\uXXXX" at i, or -1
        if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
        int v = 0;
        for (size_t k = i + 2; k < i + 6; ++k) {
            char c = text[k];
            int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                  : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0) return -1;
            v = v * 16 + d;
        }
        return v;
    };
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '\\') {
            out += text[i++];
            continue;
        }
        int unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            int low = unitAt(i + 6);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out.append(text, i, 12);
                i += 12;
            } else {
                out += "\\ufffd";
                i += 6;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            out += "\\ufffd";
            i += 6;
        } else {
            out.append(text, i, 2);  // any other escape, kept whole
            i += 2;
        }
    }
    return out;
}

// Does not throw on a missing or malformed file: the first gives a null value, the second a
// discarded one because exceptions are turned off in parse. Neither is an array, which is what the
// test asserts on.
Json loadJson(const std::string& name) {
    std::ifstream in(std::string(PELO_TESTDATA_DIR) + "/wpt/" + name);
    if (!in) return Json();
    std::stringstream text;
    text << in.rdbuf();
    return Json::parse(replaceLoneSurrogates(text.str()), nullptr, false);
}

// Gives nullopt for a missing key, a value that is not a string, or an obj that is not an object,
// so callers may pass a constructor string here. The contains() check must come before obj[key],
// since indexing a const object with a missing key is undefined.
std::optional<std::string> stringMember(const Json& obj, const char* key) {
    if (obj.is_object() && obj.contains(key) && obj[key].is_string()) return obj[key].get<std::string>();
    return std::nullopt;
}

// Keeps absent and empty apart: a missing member stays nullopt, while "" becomes a set, empty
// string.
UrlPatternInit initFrom(const Json& obj) {
    UrlPatternInit init;
    init.protocol = stringMember(obj, "protocol");
    init.username = stringMember(obj, "username");
    init.password = stringMember(obj, "password");
    init.hostname = stringMember(obj, "hostname");
    init.port = stringMember(obj, "port");
    init.pathname = stringMember(obj, "pathname");
    init.search = stringMember(obj, "search");
    init.hash = stringMember(obj, "hash");
    init.baseUrl = stringMember(obj, "baseURL");
    return init;
}

UrlPatternOptions optionsFrom(const Json& obj) {
    UrlPatternOptions options;
    if (obj.is_object() && obj.contains("ignoreCase") && obj["ignoreCase"].is_boolean())
        options.ignoreCase = obj["ignoreCase"].get<bool>();
    return options;
}

// The constructor arguments as the page API takes them: (input), (input,
// baseURL), (input, options) or (input, baseURL, options). Returns nullopt
// for the argument combinations that have no counterpart here (an init
// together with a base URL string, options followed by a base URL string);
// on the page they only raise a type error.
std::optional<Result<UrlPattern>> construct(const Json& args) {
    // An empty argument list means a pattern made from an init with no components set.
    if (args.empty()) return UrlPattern::fromInit({});
    const Json& first = args[0];
    if (first.is_object()) {
        if (args.size() == 1) return UrlPattern::fromInit(initFrom(first));
        if (args.size() == 2 && args[1].is_object()) return UrlPattern::fromInit(initFrom(first), optionsFrom(args[1]));
        return std::nullopt;
    }
    if (!first.is_string()) return std::nullopt;
    const std::string pattern = first.get<std::string>();
    if (args.size() == 1) return UrlPattern::parse(pattern);
    if (args.size() == 2 && args[1].is_string()) return UrlPattern::parse(pattern, args[1].get<std::string>());
    // The options sit second in the case but third in parse(), so the base URL slot is filled with
    // nullopt.
    if (args.size() == 2 && args[1].is_object())
        return UrlPattern::parse(pattern, std::nullopt, optionsFrom(args[1]));
    if (args.size() == 3 && args[1].is_string() && args[2].is_object())
        return UrlPattern::parse(pattern, args[1].get<std::string>(), optionsFrom(args[2]));
    return std::nullopt;
}

// The pattern string a component is expected to have when the case does not
// name it: "" for the components listed as exactly empty, else the
// constructor's own text for it, else the base URL's value when no earlier
// component was given, else "*". Patterns never take user name or password
// from a base URL.
std::string defaultExpectedPattern(const Json& c, const std::string& component) {
    if (c.contains("exactly_empty_components"))
        for (const auto& e : c["exactly_empty_components"])
            if (e == component) return "";
    const Json& args = c["pattern"];
    static const std::map<std::string, std::vector<std::string>> earlier = {
        {"protocol", {}},
        {"username", {}},
        {"password", {}},
        {"hostname", {"protocol"}},
        {"port", {"protocol", "hostname"}},
        {"pathname", {"protocol", "hostname", "port"}},
        {"search", {"protocol", "hostname", "port", "pathname"}},
        {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
    };
    // If the first argument is a constructor string, no component counts as given here. The
    // default is then the base URL's value or "*", and any other value has to be named in the
    // case's expected_obj.
    const Json first = args.empty() ? Json() : args[0];
    auto given = [&](const std::string& name) { return stringMember(first, name.c_str()).has_value(); };
    if (given(component)) return *stringMember(first, component.c_str());
    std::optional<Url> base;
    // A non-empty baseURL member wins over a string second argument. If the chosen text does not
    // parse, base stays unset and the component falls back to "*".
    if (auto b = stringMember(first, "baseURL"); b && !b->empty()) {
        if (auto u = parseUrl(*b)) base = *u;
    } else if (args.size() > 1 && args[1].is_string()) {
        if (auto u = parseUrl(args[1].get<std::string>())) base = *u;
    }
    if (!base || component == "username" || component == "password") return "*";
    for (const auto& c : earlier.at(component))
        if (given(c)) return "*";
    if (component == "protocol") return base->scheme;
    if (component == "hostname") return base->hostname();
    if (component == "port") return base->portText();
    if (component == "pathname") return base->pathname();
    if (component == "search") return base->query.value_or("");
    return base->fragment.value_or("");
}

const UrlPatternComponentResult& resultPart(const UrlPatternResult& r, const std::string& component) {
    if (component == "protocol") return r.protocol;
    if (component == "username") return r.username;
    if (component == "password") return r.password;
    if (component == "hostname") return r.hostname;
    if (component == "port") return r.port;
    if (component == "pathname") return r.pathname;
    if (component == "search") return r.search;
    return r.hash;
}

// The lookup uses at(), so a name outside the table throws, whereas resultPart() answers with the
// hash part for any name it does not list.
const std::string& patternPart(const UrlPattern& p, const std::string& component) {
    static const std::map<std::string, UrlPatternComponent> which = {
        {"protocol", UrlPatternComponent::Protocol}, {"username", UrlPatternComponent::Username},
        {"password", UrlPatternComponent::Password}, {"hostname", UrlPatternComponent::Hostname},
        {"port", UrlPatternComponent::Port},         {"pathname", UrlPatternComponent::Pathname},
        {"search", UrlPatternComponent::Search},     {"hash", UrlPatternComponent::Hash},
    };
    return p.componentPattern(which.at(component));
}

// A group that took no part prints as null and one that matched nothing as "", so the two can be
// told apart in a failure message.
std::string groupsText(const std::map<std::string, std::optional<std::string>>& groups) {
    Json j = Json::object();
    for (const auto& [k, v] : groups) j[k] = v ? Json(*v) : Json();
    return j.dump();
}

// Checks one case; returns an empty string when it passes, else what failed.
std::string runCase(const Json& c, const Result<UrlPattern>& made) {
    // Without expected_obj an empty object is used, so every component is checked against its
    // default pattern.
    const Json expectedObj = c.contains("expected_obj") ? c["expected_obj"] : Json::object();
    if (expectedObj == "error") return made ? "expected a construction error" : "";
    if (!made) return "construction failed: " + made.error().message;
    const UrlPattern& pattern = *made;

    for (const std::string component : kComponents) {
        std::string expected = expectedObj.contains(component) ? expectedObj[component].get<std::string>()
                                                               : defaultExpectedPattern(c, component);
        if (patternPart(pattern, component) != expected)
            return component + " pattern is " + Json(patternPart(pattern, component)).dump() + ", expected " +
                   Json(expected).dump();
    }
    // A case without expected_match tests construction alone and passes once its component
    // patterns agree.
    if (!c.contains("expected_match")) return "";

    const Json inputs = c.contains("inputs") ? c["inputs"] : Json::array();
    // With no inputs the pattern is matched against an empty init, not skipped.
    UrlPattern::Input input = UrlPatternInit{};
    std::optional<std::string> base;
    if (!inputs.empty()) {
        if (inputs[0].is_string()) input = inputs[0].get<std::string>();
        else input = initFrom(inputs[0]);
    }
    if (inputs.size() > 1 && inputs[1].is_string()) base = inputs[1].get<std::string>();
    // The result has three states: an error, a successful call with no match, and a match. They
    // correspond to "error", null and an object in expected_match, and are checked in that order
    // before the result is unwrapped.
    auto result = pattern.match(input, base);

    const Json& expectedMatch = c["expected_match"];
    if (expectedMatch == "error") return result ? "expected a match error" : "";
    if (!result) return "match failed: " + result.error().message;
    // test() answers as exec() does.
    bool tested = std::holds_alternative<std::string>(input)
                      ? pattern.test(std::get<std::string>(input), base)
                      : pattern.test(std::get<UrlPatternInit>(input));
    if (tested != result->has_value()) return "test() and exec() disagree";
    if (expectedMatch.is_null()) return result->has_value() ? "expected no match" : "";
    if (!result->has_value()) return "expected a match";

    std::set<std::string> exactlyEmpty;
    if (c.contains("exactly_empty_components"))
        for (const auto& e : c["exactly_empty_components"]) exactlyEmpty.insert(e.get<std::string>());
    for (const std::string component : kComponents) {
        std::string expectedInput;
        std::map<std::string, std::optional<std::string>> expectedGroups;
        if (expectedMatch.contains(component)) {
            const Json& e = expectedMatch[component];
            expectedInput = e["input"].get<std::string>();
            for (const auto& [k, v] : e["groups"].items())
                expectedGroups[k] = v.is_null() ? std::nullopt : std::optional<std::string>(v.get<std::string>());
        } else if (!exactlyEmpty.contains(component)) {
            // A component the case does not name is expected to have empty input and, as a lone
            // "*" would report, one group "0" holding "". Components listed as exactly empty have
            // no wildcard, so they expect no groups.
            expectedGroups["0"] = "";
        }
        const auto& got = resultPart(**result, component);
        // Copying into a map makes the comparison depend on group names and values, not on their
        // order.
        std::map<std::string, std::optional<std::string>> gotGroups(got.groups.begin(), got.groups.end());
        if (got.input != expectedInput)
            return component + " input is " + Json(got.input).dump() + ", expected " + Json(expectedInput).dump();
        if (gotGroups != expectedGroups)
            return component + " groups are " + groupsText(gotGroups) + ", expected " + groupsText(expectedGroups);
    }
    return "";
}

TEST(UrlPatternConformance, PassesPublicUrlPatternCases) {
    const Json cases = loadJson("urlpatterntestdata.json");
    ASSERT_TRUE(cases.is_array()) << "cannot read urlpatterntestdata.json";

    int supported = 0;
    int passed = 0;
    std::map<std::string, int> unsupported;
    for (const Json& c : cases) {
        // Entries that are not objects or have no pattern are passed over and enter neither tally.
        if (!c.is_object() || !c.contains("pattern")) continue;
        if (!internationalDomainNamesSupported()) {
            // Without IDNA, any case holding non-ASCII text is left out.
            const std::string text = c.dump();  // dump() escapes nothing: UTF-8 stays raw
            // The cast matters where char is signed: the bytes of "é", 0xC3 0xA9, would be
            // negative there and fail the comparison with 0x80.
            if (std::any_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; })) {
                ++unsupported["non-ASCII text in a build without IDNA"];
                continue;
            }
        }
        auto made = construct(c["pattern"]);
        if (!made) {
            ++unsupported["page-API argument combinations that only raise type errors"];
            continue;
        }
        const bool expectError = c.contains("expected_obj") && c["expected_obj"] == "error";
        // Only a case that does not expect an error can be set aside here. Other construction
        // failures go on to runCase() and count as failures, and an expected error is accepted
        // whatever its message.
        if (!*made && !expectError && made->error().message.starts_with("unsupported regular expression")) {
            ++unsupported["regexp syntax outside the supported subset (" + made->error().message + ")"];
            continue;
        }
        // Counted before the check, so a failing case lowers the pass rate. ADD_FAILURE does not
        // end the test, so the remaining cases still run and are reported.
        ++supported;
        std::string problem = runCase(c, *made);
        if (problem.empty()) ++passed;
        else ADD_FAILURE() << "pattern " << c["pattern"].dump() << " inputs "
                           << (c.contains("inputs") ? c["inputs"].dump() : "-") << ": " << problem;
    }
    int unsupportedCount = 0;
    std::string kinds;
    for (const auto& [kind, n] : unsupported) {
        unsupportedCount += n;
        kinds += (kinds.empty() ? "" : "; ") + std::to_string(n) + " " + kind;
    }
    // Formatting into a separate stream keeps the fixed, one-decimal setting from staying on
    // std::cout. For 3 of 8 it prints 37.5%, and with no supported cases it prints 0.0% instead of
    // dividing by zero.
    std::ostringstream line;
    line << "URL pattern matcher: " << passed << "/" << supported << " supported cases pass (" << std::fixed
         << std::setprecision(1) << (supported ? 100.0 * passed / supported : 0.0) << "%); "
         << unsupportedCount << " unsupported" << (kinds.empty() ? "" : ": " + kinds);
    std::cout << line.str() << std::endl;
    EXPECT_EQ(passed, supported);
}

}  // namespace
}  // namespace pelo
