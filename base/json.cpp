#include "base/json.hpp"

namespace pelo {

namespace {

// Where nesting first goes past the limit, as line and column; nullopt when
// it never does. Brackets inside strings do not count.
std::optional<std::pair<size_t, size_t>> tooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false, escaped = false;
    size_t line = 1, column = 0;
    for (char c : text) {
        ++column;
        if (c == '\n') {
            ++line;
            column = 0;
        }
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) return std::pair{line, column};
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::nullopt;
}

}  // namespace

Result<Json> parseJson(std::string_view text) {
    if (auto at = tooDeep(text))
        return fail("recursion limit exceeded at line " + std::to_string(at->first) + " column " +
                    std::to_string(at->second));
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {
        return fail(e.what());
    }
}

}  // namespace pelo
