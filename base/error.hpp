#pragma once
// Errors are values: a fallible operation returns Result<T>, either the value
// or an Error carrying the fixed English text that may reach a page.
#include <expected>
#include <string>
#include <utility>

namespace pelo {

struct Error {
    std::string message;

    Error() = default;
    explicit Error(std::string text) : message(std::move(text)) {}
    bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

// Shorthand for `return fail("...")` inside functions returning Result<T>.
inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected<Error>(Error(std::move(message)));
}

}  // namespace pelo
