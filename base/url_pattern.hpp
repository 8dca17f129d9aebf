#pragma once
// WHATWG URL Pattern matching: a pattern is made from a constructor string
// ("https://*.example.com/:path*", optionally against a base URL) or from a
// set of per-component pattern strings, and tested against URLs.
//
// Supported: literal text, "*" wildcards, ":name" groups with the default
// segment rule of each component, "{...}" groups, the "?", "+" and "*"
// modifiers, "(regexp)" groups and the ignoreCase option. Regular-expression
// groups take ECMAScript ("v" flag) syntax; see base/pattern_regexp.hpp for
// the few features that are refused as unsupported.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "base/pattern_regexp.hpp"
#include "base/url.hpp"

namespace pelo {

// The component-wise form of a pattern or of an input (URLPatternInit).
// Absent members are absent; "" is an explicitly empty component.
struct UrlPatternInit {
    std::optional<std::string> protocol;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> hostname;
    std::optional<std::string> port;
    std::optional<std::string> pathname;
    std::optional<std::string> search;
    std::optional<std::string> hash;
    std::optional<std::string> baseUrl;
};

struct UrlPatternOptions {
    bool ignoreCase = false;
};

// The match of one component: the canonical input and its groups in pattern
// order; a group that took no part in the match is nullopt.
struct UrlPatternComponentResult {
    std::string input;
    std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

struct UrlPatternResult {
    UrlPatternComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

enum class UrlPatternComponent { Protocol, Username, Password, Hostname, Port, Pathname, Search, Hash };

class UrlPattern {
public:
    // A constructor string, resolved against `baseUrl` when given. A string
    // that names no protocol needs a base URL.
    static Result<UrlPattern> parse(std::string_view pattern,
                                    std::optional<std::string_view> baseUrl = std::nullopt,
                                    UrlPatternOptions options = {});
    // Component patterns; absent components match anything.
    static Result<UrlPattern> fromInit(const UrlPatternInit& init, UrlPatternOptions options = {});

    bool test(const Url& url) const;
    std::optional<UrlPatternResult> exec(const Url& url) const;

    // Input as a URL string (parsed against `baseUrl` when given) or as
    // components. A string that is not a URL simply does not match; an init
    // input together with a separate base URL string is an error, as is the
    // same call on the page API.
    using Input = std::variant<std::string, UrlPatternInit>;
    Result<std::optional<UrlPatternResult>> match(const Input& input,
                                                  std::optional<std::string_view> baseUrl = std::nullopt) const;
    bool test(std::string_view input, std::optional<std::string_view> baseUrl = std::nullopt) const;
    bool test(const UrlPatternInit& input) const;

    // The normalised pattern string of a component ("*" where the pattern did
    // not constrain it).
    const std::string& componentPattern(UrlPatternComponent component) const;
    const std::string& protocol() const { return componentPattern(UrlPatternComponent::Protocol); }
    const std::string& username() const { return componentPattern(UrlPatternComponent::Username); }
    const std::string& password() const { return componentPattern(UrlPatternComponent::Password); }
    const std::string& hostname() const { return componentPattern(UrlPatternComponent::Hostname); }
    const std::string& port() const { return componentPattern(UrlPatternComponent::Port); }
    const std::string& pathname() const { return componentPattern(UrlPatternComponent::Pathname); }
    const std::string& search() const { return componentPattern(UrlPatternComponent::Search); }
    const std::string& hash() const { return componentPattern(UrlPatternComponent::Hash); }
    bool hasRegExpGroups() const;

    // One compiled component (internal; public for the compiler in the .cpp).
    struct Component {
        std::string pattern;
        std::string regexpSource;
        std::vector<std::string> groupNames;
        PatternRegexp regexp;
        bool hasRegExpGroups = false;
    };

private:
    static Result<UrlPattern> create(const UrlPatternInit& init, UrlPatternOptions options);
    std::optional<UrlPatternResult> matchComponents(const std::array<std::string, 8>& values) const;

    std::array<Component, 8> components_;
};

// Parses a constructor string into its components, as the URL Pattern
// standard's constructor string parser does (exposed for tests).
Result<UrlPatternInit> parseUrlPatternConstructorString(std::string_view input);

}  // namespace pelo
