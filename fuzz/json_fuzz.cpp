// The JSON reader and writer against the library's own: for any text, the
// same acceptance, the same values with the same number types and member
// order, the same error text; and what is read writes back as the library
// writes it.
#include <cstring>
#include <string>

#include "base/json.hpp"
#include "fuzz_input.hpp"

using namespace pelo;

namespace {

bool sameTree(const Json& a, const Json& b) {
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_object()) {
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !sameTree(*i, *j)) return false;
        return true;
    }
    if (a.is_array()) {
        for (std::size_t k = 0; k < a.size(); ++k)
            if (!sameTree(a[k], b[k])) return false;
        return true;
    }
    if (a.is_number_float()) {
        const double x = a.get<double>(), y = b.get<double>();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text(data, size);
    auto ours = parseJson(text);
    auto theirs = parseJsonWithLibrary(text);
    if (ours.has_value() != theirs.has_value()) fuzz::broken("the readers disagree on whether the text is JSON");
    if (!ours) {
        if (ours.error().message != theirs.error().message) fuzz::broken("the readers' error texts differ");
        // The text's bytes as a string value: what the writer does with
        // arbitrary bytes, invalid UTF-8 included.
        const Json bytes = std::string(text);
        auto a = writeJson(bytes);
        auto b = writeJsonWithLibrary(bytes);
        if (a.has_value() != b.has_value() || (a && *a != *b) || (!a && a.error().message != b.error().message))
            fuzz::broken("the writers disagree on a string");
        return 0;
    }
    if (!sameTree(*ours, *theirs)) fuzz::broken("the readers read different values");
    auto a = writeJson(*ours);
    auto b = writeJsonWithLibrary(*ours);
    if (!a || !b || *a != *b) fuzz::broken("the writers write a value differently");
    return 0;
}
