#pragma once
// The regular expressions of URL patterns: ECMAScript syntax as compiled with
// the "v" flag (optionally "i"), run by a Pike VM (a breadth-first NFA
// simulation), so time is bounded by input length times program size and no
// recursion grows with the input.
//
// The matcher works on bytes. URL pattern inputs are canonicalised URL
// components, which are ASCII (everything else is percent-encoded or
// punycoded), so classes hold ASCII members; a code point above U+007F in a
// class is only kept as "any non-ASCII byte" when a range reaches past it.
//
// Not supported (compiling fails with a message beginning "unsupported"):
// back-references, lookbehind, Unicode property escapes (\p, \P), multi-
// character strings in \q{...}, pattern modifiers ((?i:...)), and programs
// that would grow beyond a fixed size limit.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace pelo {

class PatternRegexp {
public:
    // Fails with "invalid regular expression: ..." for syntax errors and
    // "unsupported regular expression: ..." for the features listed above.
    static Result<PatternRegexp> compile(std::string_view source, bool ignoreCase);

    // Searches `input` as RegExp.prototype.exec would (from index 0, not
    // sticky). On a match, returns the capture groups 1..n; a group that took
    // no part in the match is nullopt.
    std::optional<std::vector<std::optional<std::string>>> exec(std::string_view input) const;
    bool test(std::string_view input) const;

    // Number of capturing groups.
    std::size_t groupCount() const;

    struct Program;

private:
    std::shared_ptr<const Program> program_;
};

}  // namespace pelo
