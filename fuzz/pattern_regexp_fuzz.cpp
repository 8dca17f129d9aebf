// The regular expressions of URL patterns (a Pike VM). Input: flags byte
// ("i" for ignore case), the expression, a newline, and the text to search.
// test and exec agree, and exec gives one entry per capturing group.
#include "base/pattern_regexp.hpp"
#include "fuzz_input.hpp"

using namespace pelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool ignoreCase = data[0] == 'i';
    std::string_view rest = fuzz::text(data + 1, size - 1);
    const std::string_view source = fuzz::takeUntil(rest, "\n");
    auto regexp = PatternRegexp::compile(source, ignoreCase);
    if (!regexp) {
        const std::string& message = regexp.error().message;
        if (!message.starts_with("invalid regular expression") && !message.starts_with("unsupported regular expression"))
            fuzz::broken("a refused expression without its message");
        return 0;
    }
    auto groups = regexp->exec(rest);
    if (regexp->test(rest) != groups.has_value()) fuzz::broken("test and exec disagree");
    if (groups && groups->size() != regexp->groupCount()) fuzz::broken("exec gave another number of groups");
    return 0;
}
