/*
 * Decodes command arguments from JSON and words the errors for those that do not fit. A typed
 * reader of Args goes through decode or decodeOptional, which find the member by way of Fields,
 * run a plain decoder on it and wrap the decoder's message with key and command. Args and Fields
 * hold references, and the lookups return pointers into the caller's JSON, so the call body has to
 * outlive both readers and results that are not copies.
 */
#include "bridge/args.hpp"

#include <cmath>
#include <limits>

namespace pelo::bridge {

std::string describeJson(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
        // Dumping adds the quotes and escapes. The replace handler matters because the default one
        // throws on invalid UTF-8, which would turn an error message into an exception.
        case Json::value_t::string: return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        case Json::value_t::binary: return "byte array";
        default: return "value";
    }
}

std::string invalidType(const Json& value, std::string_view expected) {
    return "invalid type: " + describeJson(value) + ", expected " + std::string(expected);
}

namespace {

// Converts without wrapping or rounding: 3000000000 passes as u32 but fails as i32 with "invalid
// value: integer `3000000000`, expected i32". A floating-point number is refused as a wrong type,
// even 1.0.
template <class T>
Result<T> decodeInteger(const Json& value, std::string_view name) {
    // Has to be tested first, because is_number_integer also holds for unsigned values, and those
    // above the int64 maximum would not survive being read as signed.
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            return fail("invalid value: integer `" + std::to_string(v) + "`, expected " + std::string(name));
        return static_cast<T>(v);
    }
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        // The upper bound is checked only for positive values: cast to unsigned, -5 would become a
        // huge number and be refused as i32. For unsigned targets the lower bound is 0, which
        // rejects any negative value.
        if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            (v > 0 && static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
            return fail("invalid value: integer `" + std::to_string(v) + "`, expected " + std::string(name));
        return static_cast<T>(v);
    }
    return fail(invalidType(value, name));
}

}  // namespace

Result<std::string> decodeString(const Json& value) {
    if (!value.is_string()) return fail(invalidType(value, "a string"));
    return value.get<std::string>();
}

Result<bool> decodeBool(const Json& value) {
    if (!value.is_boolean()) return fail(invalidType(value, "a boolean"));
    return value.get<bool>();
}

// Takes integers as well as floating-point values; integers beyond 2^53 may lose their last digits
// in the double.
Result<double> decodeNumber(const Json& value) {
    if (!value.is_number()) return fail(invalidType(value, "f64"));
    return value.get<double>();
}

Result<std::uint32_t> decodeU32(const Json& value) { return decodeInteger<std::uint32_t>(value, "u32"); }
Result<std::int32_t> decodeI32(const Json& value) { return decodeInteger<std::int32_t>(value, "i32"); }
Result<std::uint64_t> decodeU64(const Json& value) { return decodeInteger<std::uint64_t>(value, "u64"); }

// The pointer refers to the member inside the object, not to the reader, so it remains valid after
// a temporary Fields is gone.
Result<const Json*> Fields::required(std::string_view name) const {
    if (object_.is_object())
        if (auto it = object_.find(name); it != object_.end()) return &*it;
    return fail("missing field `" + std::string(name) + "`");
}

const Json* Fields::optional(std::string_view name) const {
    if (!object_.is_object()) return nullptr;
    auto it = object_.find(name);
    return it == object_.end() || it->is_null() ? nullptr : &*it;
}

Error Args::bytesPayload(std::string_view key) const {
    return Error("command " + command_ + " expected a value for key " + std::string(key) +
                 " but the IPC call used a bytes payload");
}

// Replaces the plain "missing field" message of Fields with one that names the command.
Result<const Json*> Args::required(std::string_view key) const {
    if (body_.raw) return std::unexpected(bytesPayload(key));
    if (auto value = Fields(body_.json).required(key)) return value;
    return std::unexpected(Error("command " + command_ + " missing required key " + std::string(key)));
}

// A raw payload is an error even here, so a call of the wrong kind is not mistaken for one that
// leaves out its optional arguments.
Result<const Json*> Args::optional(std::string_view key) const {
    if (body_.raw) return std::unexpected(bytesPayload(key));
    return Fields(body_.json).optional(key);
}

// For key "width" of a command "resize" given the string "x" where a u32 belongs, the text reads:
// invalid args `width` for command `resize`: invalid type: string "x", expected u32.
Error Args::invalid(std::string_view key, std::string_view message) const {
    return Error("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(message));
}

Result<std::string> Args::string(std::string_view key) const { return decode<std::string>(key, decodeString); }
Result<std::string_view> Args::text(std::string_view key) const {
    return decode<std::string_view>(key, [](const Json& value) -> Result<std::string_view> {
        if (!value.is_string()) return fail(invalidType(value, "a string"));
        // get_ref gives the string stored in the JSON value; get would return a temporary and
        // leave the view dangling.
        return std::string_view(value.get_ref<const std::string&>());
    });
}
Result<bool> Args::boolean(std::string_view key) const { return decode<bool>(key, decodeBool); }
Result<double> Args::number(std::string_view key) const { return decode<double>(key, decodeNumber); }
Result<std::uint32_t> Args::u32(std::string_view key) const { return decode<std::uint32_t>(key, decodeU32); }
Result<std::int32_t> Args::i32(std::string_view key) const { return decode<std::int32_t>(key, decodeI32); }
Result<std::uint64_t> Args::u64(std::string_view key) const { return decode<std::uint64_t>(key, decodeU64); }

// Copies the member whatever its type, a null included, so only an absent key or a raw payload
// makes it fail.
Result<Json> Args::json(std::string_view key) const {
    auto value = required(key);
    if (!value) return std::unexpected(value.error());
    return **value;
}

// Only an absent or null member gives nullopt, here and in the optional readers below; a value of
// the wrong type is still an invalid-args error.
Result<std::optional<std::string>> Args::optString(std::string_view key) const {
    return decodeOptional<std::string>(key, decodeString);
}
Result<std::optional<bool>> Args::optBoolean(std::string_view key) const {
    return decodeOptional<bool>(key, decodeBool);
}
Result<std::optional<double>> Args::optNumber(std::string_view key) const {
    return decodeOptional<double>(key, decodeNumber);
}
Result<std::optional<std::uint32_t>> Args::optU32(std::string_view key) const {
    return decodeOptional<std::uint32_t>(key, decodeU32);
}

// The counterpart of the keyed readers, which refuse raw calls just as this one refuses JSON. It
// returns a copy, so the result does not depend on the call's lifetime.
Result<std::string> Args::bytes() const {
    if (!body_.raw) return fail("command " + command_ + " expected a raw byte payload, found JSON");
    return body_.bytes;
}

}  // namespace pelo::bridge
