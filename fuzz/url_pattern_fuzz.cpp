// The URL pattern parser and matcher. Input: a pattern, a newline, and a URL
// to match against it (a base URL may follow after a second newline).
#include <optional>

#include "base/url_pattern.hpp"
#include "fuzz_input.hpp"

using namespace pelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = fuzz::text(data, size);
    const std::string_view pattern = fuzz::takeUntil(rest, "\n");
    const std::string_view input = fuzz::takeUntil(rest, "\n");
    const std::optional<std::string_view> base = rest.empty() ? std::nullopt : std::optional(rest);

    (void)parseUrlPatternConstructorString(pattern);
    for (bool ignoreCase : {false, true}) {
        auto compiled = UrlPattern::parse(pattern, base, UrlPatternOptions{ignoreCase});
        if (!compiled) continue;
        auto matched = compiled->match(UrlPattern::Input(std::string(input)), base);
        const bool tested = compiled->test(input, base);
        if (matched && tested != matched->has_value()) fuzz::broken("test and match disagree");
        // The component patterns a pattern reports compile again, except
        // where the standard's own rules do not give that back: a hostname
        // written "\[" starts an IPv6 address, in which "[" is allowed, but
        // the "[" it reports is too short to start one and is no hostname.
        if (compiled->hostname() == "[") continue;
        UrlPatternInit init;
        init.protocol = compiled->protocol();
        init.username = compiled->username();
        init.password = compiled->password();
        init.hostname = compiled->hostname();
        init.port = compiled->port();
        init.pathname = compiled->pathname();
        init.search = compiled->search();
        init.hash = compiled->hash();
        if (!UrlPattern::fromInit(init, UrlPatternOptions{ignoreCase})) fuzz::broken("a pattern's own components do not compile");
    }
    return 0;
}
