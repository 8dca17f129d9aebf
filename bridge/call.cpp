#include "bridge/call.hpp"

namespace pelo::bridge {

namespace {

// Serialises a JSON value; invalid UTF-8 in a string makes it fail.
Result<std::string> writeAnswer(const Json& value) {
    auto text = writeJson(value);
    if (!text) return fail("JSON error: " + text.error().message);
    return text;
}

}  // namespace

Answer Answer::value(const Json& value) {
    auto text = writeAnswer(value);
    if (!text) return error(text.error().message);
    return json(std::move(*text));
}

Answer Answer::failure(const Json& value) {
    auto text = writeAnswer(value);
    if (!text) {
        // The message of a writer failure is plain ASCII, so this cannot fail.
        return {Kind::Failure, Json(text.error().message).dump(-1, ' ', false, Json::error_handler_t::replace)};
    }
    return {Kind::Failure, std::move(*text)};
}

}  // namespace pelo::bridge
