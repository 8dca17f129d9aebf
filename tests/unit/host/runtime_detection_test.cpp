/*
 * Pins the exact wording of the dialog and of the error for a missing WebView2 Runtime.
 */
#include <gtest/gtest.h>

#include "host/webview2/runtime_detection.hpp"

namespace pelo::host {
namespace {

TEST(UnitRuntimeDetection, TheDialogTextLinksTheDownloadPage) {
    // The address must appear twice, as the link's target and as its visible text, so both come
    // from the constant.
    const std::string url(kRuntimeDownloadUrl);
    EXPECT_EQ(runtimeMissingDialogText(),
              "Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from <a href=\"" +
                  url + "\">" + url +
                  "</a>\n\nYou may have it installed on another user account, but it is not available for this one.");
    EXPECT_EQ(kRuntimeMissingError, "Could not find the webview runtime, make sure it is installed");
}

}  // namespace
}  // namespace pelo::host
