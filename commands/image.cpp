/*
 * Checks and builds RGBA images and turns image arguments into them. An argument goes through two
 * steps: decodeJsImage judges its JSON form without needing a resource table, and resolveJsImage
 * then finds the kept image or builds a new one through Image::create. Size limits and byte counts
 * are judged in the second step, so a well-formed argument can still fail there.
 */
#include "commands/image.hpp"

#include <algorithm>
#include <array>

#include "bridge/args.hpp"

namespace pelo::commands {

namespace {

std::string sizeText(std::uint32_t width, std::uint32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}


}  // namespace

Result<std::shared_ptr<Image>> Image::create(std::vector<std::uint8_t> rgba, std::uint32_t width,
                                             std::uint32_t height) {
    // Widening before the multiplication matters: 65536 x 65536 is 2^32, which would wrap to 0 in
    // 32 bits and pass the limit.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (pixels > kMaxImagePixels) return fail("image too large: " + sizeText(width, height) + " pixels");
    // The limit above keeps pixels * 4 at 2^28 or less, so it cannot overflow. A 2x3 image needs
    // 24 bytes; a 0x0 image with no data passes.
    if (rgba.size() != pixels * 4)
        return fail("the RGBA data has " + std::to_string(rgba.size()) + " bytes, but an image of " +
                    sizeText(width, height) + " pixels needs " + std::to_string(pixels * 4));
    return std::shared_ptr<Image>(new Image(std::move(rgba), width, height));
}

// Copies the icon's bytes and size as they are, without create's checks, so the icon must already
// have 4 bytes for each pixel.
std::shared_ptr<Image> Image::fromIcon(const context::Icon& icon) {
    return std::shared_ptr<Image>(new Image(icon.rgba, icon.width, icon.height));
}

Result<std::uint8_t> decodeByte(const Json& value) {
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= 255)
        return static_cast<std::uint8_t>(value.get<std::uint64_t>());
    // An integer may be stored as signed even when it is not negative, so that form is tried as
    // well.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= 255)
        return static_cast<std::uint8_t>(value.get<std::int64_t>());
    // An integer out of range, such as 256 or -1, is reported by its value; 1.5 or a string is
    // reported as the wrong type.
    if (value.is_number_integer()) return fail("invalid value: " + bridge::describeJson(value) + ", expected u8");
    return fail(bridge::invalidType(value, "u8"));
}

Result<std::vector<std::uint8_t>> decodeByteArray(const Json& value) {
    if (!value.is_array()) return fail(bridge::invalidType(value, "a sequence of bytes"));
    std::vector<std::uint8_t> out;
    out.reserve(value.size());
    for (const Json& item : value) {
        auto byte = decodeByte(item);
        if (!byte) return std::unexpected(byte.error());
        out.push_back(*byte);
    }
    return out;
}

Result<JsImage> decodeJsImage(const Json& value) {
    if (value.is_number_integer()) {
        auto rid = bridge::decodeU32(value);
        if (!rid) return std::unexpected(rid.error());
        return JsImage{JsImage::Rid{*rid}};
    }
    // Arrays and strings are recognised but their contents are dropped, since resolveJsImage
    // refuses both with a message of its own.
    if (value.is_array()) return JsImage{JsImage::RawBytes{}};
    if (value.is_string()) return JsImage{JsImage::FilePath{}};
    if (!value.is_object()) return fail(bridge::invalidType(value, "a resource id or RGBA image data"));
    const bridge::Fields fields(value);
    const Json* members[3] = {};
    // All three members are fetched before one is decoded, so a missing height is reported ahead
    // of a malformed rgba.
    for (int i = 0; const char* key : {"rgba", "width", "height"}) {
        auto member = fields.required(key);
        if (!member) return std::unexpected(member.error());
        members[i++] = *member;
    }
    auto rgba = decodeByteArray(*members[0]);
    if (!rgba) return std::unexpected(rgba.error());
    auto width = bridge::decodeU32(*members[1]);
    if (!width) return std::unexpected(width.error());
    auto height = bridge::decodeU32(*members[2]);
    if (!height) return std::unexpected(height.error());
    return JsImage{JsImage::Rgba{std::move(*rgba), *width, *height}};
}

Result<std::shared_ptr<Image>> resolveJsImage(const JsImage& image, const ResourceTable& table) {
    // One overload for each form in the variant: a form added to JsImage without one here does not
    // compile.
    struct Visitor {
        const ResourceTable& table;
        Result<std::shared_ptr<Image>> operator()(const JsImage::Rid& r) const { return table.get<Image>(r.rid); }
        Result<std::shared_ptr<Image>> operator()(const JsImage::Rgba& r) const {
            return Image::create(r.rgba, r.width, r.height);
        }
        Result<std::shared_ptr<Image>> operator()(JsImage::RawBytes) const {
            return fail("expected RGBA image data, found raw bytes");
        }
        Result<std::shared_ptr<Image>> operator()(JsImage::FilePath) const {
            return fail("expected RGBA image data, found a file path");
        }
    };
    return std::visit(Visitor{table}, image.value);
}

}  // namespace pelo::commands
