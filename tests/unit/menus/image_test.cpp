#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "commands/image.hpp"
#include "commands/image_group.hpp"
#include "commands/resources_group.hpp"
#include "command_fixture.hpp"

namespace pelo::commands {
namespace {

using testing::CommandFixture;
using testing::errorOf;

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kIconPath = std::string(PELO_SOURCE_DIR) + "/resources/icons/32x32.png";

std::string invalidId(const Json& rid) { return "The resource id " + rid.dump() + " is invalid."; }

// A PNG whose header announces `width` x `height` RGBA pixels, followed by
// an image data chunk that does not hold them.
std::vector<std::uint8_t> pngWithoutPixels(std::uint32_t width, std::uint32_t height) {
    auto be32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    auto chunk = [&](std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
        be32(out, static_cast<std::uint32_t>(data.size()));
        std::vector<std::uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        std::uint32_t crc = 0xffffffffu;
        for (std::uint8_t b : body) {
            crc ^= b;
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        out.insert(out.end(), body.begin(), body.end());
        be32(out, ~crc);
    };
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    be32(header, width);
    be32(header, height);
    for (std::uint8_t b : {8, 6, 0, 0, 0}) header.push_back(b);  // 8-bit RGBA, no interlace
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", {1, 2, 3, 4});
    chunk(out, "IEND", {});
    return out;
}

struct ImageGroup : ::testing::Test {
    ImageGroup() {
        f.add(makeImageGroup(f.services));
        f.add(makeResourcesGroup(f.services));
    }
    CommandFixture f;
};

TEST_F(ImageGroup, NewSizeRgbaAndClose) {
    const std::vector<int> rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Json rid = f.value("image", "new", {{"rgba", rgba}, {"width", 3}, {"height", 1}});
    ASSERT_TRUE(rid.is_number_unsigned());
    EXPECT_EQ(f.call("image", "size", {{"rid", rid}}), (Json{{"ok", {{"width", 3}, {"height", 1}}}}));
    EXPECT_EQ(f.call("image", "rgba", {{"rid", rid}}), (Json{{"raw", rgba}}));

    EXPECT_EQ(f.call("resources", "close", {{"rid", rid}}), (Json{{"ok", nullptr}}));
    EXPECT_EQ(f.call("image", "size", {{"rid", rid}}), errorOf(invalidId(rid)));
    EXPECT_EQ(f.call("resources", "close", {{"rid", rid}}), errorOf(invalidId(rid)));
}

TEST_F(ImageGroup, NewChecksItsData) {
    const std::vector<std::pair<Json, Json>> cases = {
        {{{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}},
         errorOf("the RGBA data has 3 bytes, but an image of 1x1 pixels needs 4")},
        {{{"rgba", Json::array()}, {"width", 65536}, {"height", 65536}},
         errorOf("image too large: 65536x65536 pixels")},
        {{{"rgba", {0, 0, 0, 256}}, {"width", 1}, {"height", 1}},
         errorOf("invalid args `rgba` for command `new`: invalid value: integer `256`, expected u8")},
        {{{"rgba", "AAAA"}, {"width", 1}, {"height", 1}},
         errorOf("invalid args `rgba` for command `new`: invalid type: string \"AAAA\", expected a sequence of bytes")},
        {{{"rgba", {0, 0, 0, 0}}, {"width", -1}, {"height", 1}},
         errorOf("invalid args `width` for command `new`: invalid value: integer `-1`, expected u32")},
        {{{"rgba", {0, 0, 0, 0}}, {"width", 1}}, errorOf("command new missing required key height")},
    };
    for (const auto& [args, expected] : cases) EXPECT_EQ(f.call("image", "new", args), expected) << args;
    EXPECT_EQ(f.services.resources->webview("main")->size(), 0u);  // nothing kept on failure
}

TEST_F(ImageGroup, PngFromBytesAndFromPath) {
    const std::vector<std::uint8_t> png = readFile(kIconPath);
    ASSERT_FALSE(png.empty());
    const Json fromBytes = f.value("image", "from_bytes", {{"bytes", png}});
    const Json fromPath = f.value("image", "from_path", {{"path", kIconPath}});
    EXPECT_EQ(f.call("image", "size", {{"rid", fromBytes}}), (Json{{"ok", {{"width", 32}, {"height", 32}}}}));
    const Json pixels = f.call("image", "rgba", {{"rid", fromBytes}});
    EXPECT_EQ(pixels["raw"].size(), 32u * 32u * 4u);
    EXPECT_EQ(f.call("image", "rgba", {{"rid", fromPath}}), pixels);
    EXPECT_NE(fromBytes, fromPath);
}

TEST_F(ImageGroup, FromBytesFailing) {
    const std::vector<std::uint8_t> png = readFile(kIconPath);
    std::vector<std::uint8_t> truncated(png.begin(), png.begin() + 60);
    std::vector<std::uint8_t> corrupt = png;
    corrupt[20] ^= 0xff;  // inside the header, so its checksum no longer holds
    const std::vector<std::uint8_t> jpeg = {0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F'};

    const std::string unsupported = "unsupported image format: only PNG images can be decoded";
    const std::vector<std::pair<Json, std::string>> cases = {
        {{{"bytes", Json::array()}}, unsupported},
        {{{"bytes", jpeg}}, unsupported},
        {{{"bytes", truncated}}, "failed to decode the PNG image: "},
        {{{"bytes", corrupt}}, "failed to decode the PNG image: "},
        {{{"bytes", pngWithoutPixels(100000, 100000)}}, "image too large: 100000x100000 pixels"},
        {{{"bytes", pngWithoutPixels(2, 2)}}, "failed to decode the PNG image: "},
        {{{"bytes", "iVBORw0KGgo="}}, "invalid args `bytes` for command `from_bytes`: invalid type: string"},
        {Json::object(), "command from_bytes missing required key bytes"},
    };
    for (const auto& [args, prefix] : cases) {
        const Json answer = f.call("image", "from_bytes", args);
        ASSERT_TRUE(answer.contains("error")) << answer.dump().substr(0, 200);
        EXPECT_TRUE(answer["error"].get<std::string>().starts_with(prefix)) << answer["error"];
    }
    const Json missing = f.call("image", "from_path", {{"path", "/nonexistent/icon.png"}});
    EXPECT_TRUE(missing["error"].get<std::string>().starts_with("failed to read image file `/nonexistent/icon.png`: "))
        << missing;
    EXPECT_EQ(f.services.resources->webview("main")->size(), 0u);
}

TEST_F(ImageGroup, CloseLooksInTheWebviewThenTheWindowThenTheApplicationTable) {
    auto image = Image::create({0, 0, 0, 0}, 1, 1).value();
    auto& tables = *f.services.resources;
    const std::uint32_t inWindow = tables.window("main")->add(image);
    const std::uint32_t inApp = tables.app()->add(image);
    const std::uint32_t otherWebview = tables.webview("second")->add(image);

    EXPECT_EQ(f.call("resources", "close", {{"rid", inWindow}}), (Json{{"ok", nullptr}}));
    EXPECT_EQ(f.call("resources", "close", {{"rid", inApp}}), (Json{{"ok", nullptr}}));
    EXPECT_EQ(tables.window("main")->size(), 0u);
    EXPECT_EQ(tables.app()->size(), 0u);
    // Another web view's objects are out of reach.
    EXPECT_EQ(f.call("resources", "close", {{"rid", otherWebview}}), errorOf(invalidId(otherWebview)));
    EXPECT_EQ(tables.webview("second")->size(), 1u);
    EXPECT_EQ(f.call("resources", "close", {{"rid", "1"}}),
              errorOf("invalid args `rid` for command `close`: invalid type: string \"1\", expected u32"));
}

TEST(JsImage, FormsAndLookups) {
    ResourceTable table;
    auto kept = Image::create(std::vector<std::uint8_t>(8, 1), 2, 1).value();
    const std::uint32_t rid = table.add(kept);
    struct Other final : Resource {};
    const std::uint32_t other = table.add(std::make_shared<Other>());

    auto resolve = [&](const Json& value) -> Result<std::shared_ptr<Image>> {
        auto form = decodeJsImage(value);
        if (!form) return std::unexpected(form.error());
        return resolveJsImage(*form, table);
    };
    EXPECT_EQ(resolve(rid).value(), kept);
    EXPECT_EQ(resolve(Json{{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}).value()->rgba(),
              (std::vector<std::uint8_t>{1, 2, 3, 4}));
    const std::vector<std::pair<Json, std::string>> failures = {
        {other, invalidId(other)},
        {rid + 1, invalidId(rid + 1)},
        {Json::array({137, 80, 78, 71}), "expected RGBA image data, found raw bytes"},
        {"icons/a.png", "expected RGBA image data, found a file path"},
        {Json{{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}, "the RGBA data has 3 bytes, but an image of 1x1 pixels needs 4"},
        {Json{{"rgba", {1, 2, 3, 4}}, {"width", 1}}, "missing field `height`"},
        {true, "invalid type: boolean `true`, expected a resource id or RGBA image data"},
    };
    for (const auto& [value, message] : failures) {
        auto image = resolve(value);
        ASSERT_FALSE(image) << value;
        EXPECT_EQ(image.error().message, message) << value;
    }
}

}  // namespace
}  // namespace pelo::commands
