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
    EXPECT_EQ(f.call("image", "rgba", {{"rid", rid}}), (Json{{"ok", rgba}}));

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

TEST_F(ImageGroup, FromBytesAndFromPathAlwaysFail) {
    // No decoding of encoded image files is built in, whatever the input.
    const std::vector<std::uint8_t> png = readFile(kIconPath);
    ASSERT_FALSE(png.empty());
    const std::vector<std::pair<std::string, Json>> cases = {
        {"from_bytes", {{"bytes", png}}},
        {"from_bytes", Json::object()},
        {"from_path", {{"path", kIconPath}}},
        {"from_path", {{"path", "/nonexistent/icon.png"}}},
    };
    for (const auto& [command, args] : cases) {
        const Json answer = f.call("image", command, args);
        EXPECT_EQ(answer, (Json{{"error", "expected the image-decoding build options (png, ico) to be enabled to use `" +
                                              command + "`"}}))
            << command << " " << args.dump().substr(0, 100);
    }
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
