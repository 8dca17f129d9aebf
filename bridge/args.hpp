#pragma once
// Reading a command's arguments: the named members of the call's JSON
// argument object, with the error texts every command shares.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json.hpp"
#include "bridge/call.hpp"

namespace pelo::bridge {

// "invalid type: string \"x\", expected u32" and the like: what a value is,
// for decoder messages.
std::string describeJson(const Json& value);
std::string invalidType(const Json& value, std::string_view expected);

class Args {
public:
    // `command` is the name used in messages (the command piece).
    Args(std::string command, const CallBody& body) : command_(std::move(command)), body_(body) {}
    explicit Args(const Invocation& call) : Args(call.command, call.request.body) {}

    const std::string& command() const { return command_; }

    // The member `key`: "command {} missing required key {}" when it is
    // absent (or the arguments are not an object). A null member is present:
    // whether null will do is the decoder's to say.
    Result<const Json*> required(std::string_view key) const;
    // The member `key`, or nullptr when it is absent or null.
    Result<const Json*> optional(std::string_view key) const;
    // Both fail for every key when the call carried raw bytes instead of a
    // JSON argument object: "command {} expected a value for key {} but the
    // IPC call used a bytes payload", naming the first key the command reads.

    // "invalid args `{key}` for command `{command}`: {message}".
    Error invalid(std::string_view key, std::string_view message) const;

    // Typed readers: required members...
    Result<std::string> string(std::string_view key) const;
    // A string member as it stands in the arguments, not copied: valid while
    // the call is.
    Result<std::string_view> text(std::string_view key) const;
    Result<bool> boolean(std::string_view key) const;
    Result<double> number(std::string_view key) const;
    Result<std::uint32_t> u32(std::string_view key) const;
    Result<std::int32_t> i32(std::string_view key) const;
    Result<std::uint64_t> u64(std::string_view key) const;
    Result<Json> json(std::string_view key) const;
    // ...and optional ones (absent or null gives nullopt).
    Result<std::optional<std::string>> optString(std::string_view key) const;
    Result<std::optional<bool>> optBoolean(std::string_view key) const;
    Result<std::optional<double>> optNumber(std::string_view key) const;
    Result<std::optional<std::uint32_t>> optU32(std::string_view key) const;

    // Decodes a present value with `decode`, which returns a Result<T> whose
    // error text is the decoder's message; wraps that as an invalid-args error.
    template <class T, class F>
    Result<T> decode(std::string_view key, F decode) const {
        auto value = required(key);
        if (!value) return std::unexpected(value.error());
        auto out = decode(**value);
        if (!out) return std::unexpected(invalid(key, out.error().message));
        return out;
    }
    template <class T, class F>
    Result<std::optional<T>> decodeOptional(std::string_view key, F decode) const {
        auto value = optional(key);
        if (!value) return std::unexpected(value.error());
        if (!*value) return std::optional<T>{};
        auto out = decode(**value);
        if (!out) return std::unexpected(invalid(key, out.error().message));
        return std::optional<T>(std::move(*out));
    }

    // The arguments as raw bytes: fails unless the call carried raw bytes.
    Result<std::string> bytes() const;

private:
    Error bytesPayload(std::string_view key) const;

    std::string command_;
    const CallBody& body_;
};

// The members of an object inside an argument (a size's "width", a menu
// item's "text", an image's "rgba", ...), read as Args reads the arguments
// themselves. A required member that is absent (or a value that is no
// object) gives "missing field `name`"; a null member is present, and whether
// null will do is the decoder's to say. An optional member that is absent or
// null is nullptr. Errors are plain decoder messages: the caller wraps them
// as the error of its argument.
class Fields {
public:
    explicit Fields(const Json& object) : object_(object) {}
    Fields(Json&&) = delete;  // the object must outlive the reader

    Result<const Json*> required(std::string_view name) const;
    const Json* optional(std::string_view name) const;

private:
    const Json& object_;
};

// Plain decoders, usable with Args::decode.
Result<std::string> decodeString(const Json& value);
Result<bool> decodeBool(const Json& value);
Result<double> decodeNumber(const Json& value);
Result<std::uint32_t> decodeU32(const Json& value);
Result<std::int32_t> decodeI32(const Json& value);
Result<std::uint64_t> decodeU64(const Json& value);

}  // namespace pelo::bridge
