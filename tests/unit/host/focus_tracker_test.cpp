#include <gtest/gtest.h>

#include "host/common/focus_tracker.hpp"

namespace pelo::host {
namespace {

// A sequence of web-view focus changes and the window focus each reports.
TEST(UnitFocusTracker, TheWindowIsFocusedWhileOneOfItsWebViewsIs) {
    enum class Change { Gained, Lost };
    struct Step {
        Change change;
        const char* label;
        bool reported;  // a window focus change is reported
    };
    const Step steps[] = {
        {Change::Gained, "main", true},    // first focus: the window is focused
        {Change::Gained, "side", false},   // a second web view while one holds it
        {Change::Lost, "side", false},     // not the recorded one
        {Change::Lost, "main", true},      // the recorded one: unfocused
        {Change::Lost, "main", false},     // nothing recorded any more
        {Change::Gained, "side", true},
        {Change::Lost, "main", false},
        {Change::Lost, "side", true},
    };
    FocusTracker tracker;
    int i = 0;
    for (const auto& s : steps) {
        const bool reported = s.change == Change::Gained ? tracker.gained(s.label) : tracker.lost(s.label);
        EXPECT_EQ(reported, s.reported) << "step " << i << " " << s.label;
        ++i;
    }
    EXPECT_FALSE(tracker.holder());
}

}  // namespace
}  // namespace pelo::host
