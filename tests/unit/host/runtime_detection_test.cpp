#include <gtest/gtest.h>

#include <array>

#include "host/runtime_detection.hpp"

namespace pelo::host {
namespace {

TEST(UnitRuntimeDetection, OnlyAVersionAboveZeroCountsAsInstalled) {
    struct Case {
        std::optional<std::string_view> value;
        bool installed;
    };
    using namespace std::string_view_literals;
    const Case cases[] = {
        {"120.0.2210.91", true},
        {"86.0.616.0", true},
        {"0.0.0.1", true},
        {"1", true},
        {"120.0.2210.91\0"sv, true},  // stored with its terminator
        {std::nullopt, false},        // no value in this scope
        {"", false},
        {"\0"sv, false},
        {"0.0.0.0", false},
        {"0", false},
        {"0.0", false},
        {"1.2.3.4.5", false},
        {"120..2210.91", false},
        {".120.0.2210", false},
        {"120.0.2210.", false},
        {"120.0.2210.91 beta", false},
        {" 120.0.2210.91", false},
        {"v120", false},
        {"-1.0.0.0", false},
        {"99999999999.0.0.0", false},  // beyond a version part's range
    };
    for (const auto& c : cases)
        EXPECT_EQ(runtimeVersionInstalled(c.value), c.installed)
            << (c.value ? "'" + std::string(*c.value) + "'" : std::string("absent"));
}

TEST(UnitRuntimeDetection, AnyInstallScopeIsEnough) {
    const std::array<std::optional<std::string>, 3> none{std::nullopt, std::string("0.0.0.0"), std::string()};
    EXPECT_FALSE(runtimeInstalled(none));
    const std::array<std::optional<std::string>, 3> perUser{std::nullopt, std::string("0.0.0.0"),
                                                            std::string("131.0.2903.70")};
    EXPECT_TRUE(runtimeInstalled(perUser));
    EXPECT_FALSE(runtimeInstalled(std::span<const std::optional<std::string>>{}));
}

TEST(UnitRuntimeDetection, TheDialogTextLinksTheDownloadPage) {
    const std::string url(kRuntimeDownloadUrl);
    EXPECT_EQ(runtimeMissingDialogText(),
              "Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from <a href=\"" +
                  url + "\">" + url +
                  "</a>\n\nYou may have it installed on another user account, but it is not available for this one.");
    EXPECT_EQ(kRuntimeMissingError, "Could not find the webview runtime, make sure it is installed");
}

}  // namespace
}  // namespace pelo::host
