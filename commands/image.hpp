#pragma once
// RGBA images kept for pages, and the image arguments of commands: a
// resource id of a kept image, or {"rgba": [...], "width": w, "height": h}.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "commands/resource_table.hpp"
#include "context/icon.hpp"

namespace pelo::commands {

// Largest image the shell decodes or keeps: 2^26 pixels (256 MiB of RGBA), so
// that a small file announcing a huge picture cannot exhaust memory.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 26;

// An immutable RGBA image: 4 bytes a pixel, rows from the top.
class Image final : public Resource {
public:
    // Fails unless `rgba` holds exactly width * height * 4 bytes.
    static Result<std::shared_ptr<Image>> create(std::vector<std::uint8_t> rgba, std::uint32_t width,
                                                 std::uint32_t height);
    static std::shared_ptr<Image> fromIcon(const context::Icon& icon);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    const std::vector<std::uint8_t>& rgba() const { return rgba_; }
    context::Icon toIcon() const { return context::Icon{width_, height_, rgba_}; }

private:
    Image(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height)
        : rgba_(std::move(rgba)), width_(width), height_(height) {}

    std::vector<std::uint8_t> rgba_;
    std::uint32_t width_;
    std::uint32_t height_;
};

// A byte value (an integer 0 to 255), and a JSON array of them.
Result<std::uint8_t> decodeByte(const Json& value);
Result<std::vector<std::uint8_t>> decodeByteArray(const Json& value);

// An image argument as the page wrote it, before it is looked up.
struct JsImage {
    struct Rid {
        std::uint32_t rid;
    };
    // {"rgba", "width", "height"} as given: whether the byte count fits the
    // size is judged where the image is used (an icon says "invalid icon").
    struct Rgba {
        std::vector<std::uint8_t> rgba;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    struct RawBytes {};
    struct FilePath {};
    std::variant<Rid, Rgba, RawBytes, FilePath> value;
};

// The form of an image argument; the error is the decoder's message (for an
// "invalid args" error).
Result<JsImage> decodeJsImage(const Json& value);
// The image itself: a resource id must name an image of `table` ("The
// resource id {} is invalid."); rgba data must fit its size (Image::create's
// message); bytes and paths fail with "expected RGBA image data, found raw
// bytes" / "... found a file path".
Result<std::shared_ptr<Image>> resolveJsImage(const JsImage& image, const ResourceTable& table);

}  // namespace pelo::commands
