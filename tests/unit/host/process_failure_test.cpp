/*
 * Checks what follows the failure of a WebView2 process: whether the web view is made again, when
 * repeated exits end the attempts, which address is loaded next and how the failure is worded.
 * ProcessFailures remembers earlier browser process exits from one onFailure call to the next, so
 * each table row feeds a fresh object in time order. The time is an argument, so a minute passes
 * without waiting.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "host/webview2/process_failure.hpp"

namespace pelo::host::webview2 {
namespace {

using Step = ProcessFailureStep;
using Clock = ProcessFailures::Clock;

TEST(UnitProcessFailure, OnlyTheBrowserProcessExitIsMended) {
    // COREWEBVIEW2_PROCESS_FAILED_KIND 0..9, and values a newer runtime may send.
    const std::pair<int, Step> cases[] = {
        {0, Step::Recreate},  // browser process exited: the web view is closed for good
        {1, Step::Nothing},   // render process exited: the runtime's error page, a reload mends it
        {2, Step::Nothing},   // render process unresponsive: the runtime keeps watching
        {3, Step::Nothing},   // a frame's render process
        {4, Step::Nothing},   // utility
        {5, Step::Nothing},   // sandbox helper
        {6, Step::Nothing},   // GPU
        {7, Step::Nothing},   // plugin
        {8, Step::Nothing},   // plugin broker
        {9, Step::Nothing},   // unknown process
        {10, Step::Nothing},  // newer than this host
        {-1, Step::Nothing},
    };
    for (const auto& [kind, step] : cases) {
        SCOPED_TRACE(kind);
        // A new object for each kind keeps earlier rows out of the count, so the step follows from
        // the kind alone.
        ProcessFailures failures;
        EXPECT_EQ(failures.onFailure(kind, Clock::time_point{}), step);
    }
}

TEST(UnitProcessFailure, ABrowserProcessThatKeepsEndingIsGivenUp) {
    // Failures at the given second, each with the step it must get.
    struct Failure {
        int second;
        int kind;
        Step step;
    };
    struct Case {
        const char* name;
        std::vector<Failure> failures;
    };
    // Up to three exits within 60 seconds are mended. The window slides, and an exit exactly 60
    // seconds old has left it: at 60 the exits at 30, 59 and 60 count, which makes three, while at
    // 61 there are four and the step is GiveUp.
    const Case cases[] = {
        {"three exits in a row are mended, the fourth gives up",
         {{0, 0, Step::Recreate}, {1, 0, Step::Recreate}, {2, 0, Step::Recreate}, {3, 0, Step::GiveUp}}},
        {"an exit a minute after the first no longer counts it",
         {{0, 0, Step::Recreate}, {30, 0, Step::Recreate}, {59, 0, Step::Recreate}, {60, 0, Step::Recreate},
          {61, 0, Step::GiveUp}}},
        {"exits far apart are mended every time",
         {{0, 0, Step::Recreate}, {100, 0, Step::Recreate}, {200, 0, Step::Recreate}, {300, 0, Step::Recreate},
          {400, 0, Step::Recreate}}},
        {"other kinds between them neither count nor change the count",
         {{0, 0, Step::Recreate}, {1, 1, Step::Nothing}, {1, 2, Step::Nothing}, {2, 0, Step::Recreate},
          {2, 6, Step::Nothing}, {3, 1, Step::Nothing}, {4, 0, Step::Recreate}, {5, 1, Step::Nothing},
          {6, 0, Step::GiveUp}}},
        {"an exit after giving up gives up again",
         {{0, 0, Step::Recreate}, {0, 0, Step::Recreate}, {0, 0, Step::Recreate}, {0, 0, Step::GiveUp},
          {1, 0, Step::GiveUp}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessFailures failures;
        for (const auto& f : c.failures) {
            SCOPED_TRACE(f.second);
            EXPECT_EQ(failures.onFailure(f.kind, Clock::time_point{} + std::chrono::seconds(f.second)), f.step);
        }
    }
    // The exit that gives up is counted as well, so four at one instant leave the count one above
    // the limit.
    ProcessFailures failures;
    for (int i = 0; i < 4; ++i) failures.onFailure(kBrowserProcessExited, Clock::time_point{});
    EXPECT_EQ(failures.recentExits(), ProcessFailures::kRecreationLimit + 1);
}

// The first address wins unless it is empty; then the second is used, and with both empty the
// result is empty too.
TEST(UnitProcessFailure, TheNewWebViewLoadsTheLastCommittedAddress) {
    EXPECT_EQ(recoveryAddress("http://mirel.localhost/other.html", "https://erp.example.com/"),
              "http://mirel.localhost/other.html");
    EXPECT_EQ(recoveryAddress("", "https://erp.example.com/"), "https://erp.example.com/");
    EXPECT_EQ(recoveryAddress("", ""), "");
}

TEST(UnitProcessFailure, TheMessageIsPlain) {
    EXPECT_EQ(notShownAgainText("WebView2 error: Unspecified error"),
              "The page could not be shown again: WebView2 error: Unspecified error");
    // The count passed in becomes part of the reason, which follows the same opening words as the
    // WebView2 error above.
    EXPECT_EQ(notShownAgainText(tooManyExitsReason(4)),
              "The page could not be shown again: the browser process ended 4 times within 60 seconds");
}

}  // namespace
}  // namespace pelo::host::webview2
