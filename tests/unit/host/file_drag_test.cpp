/*
 * Drives a FileDragTracker by hand through the calls a toolkit makes, and checks its replies and
 * the window events it sends. A motion or a drop can ask for the file list, data() delivers it
 * later, and no enter is sent before that. Leaving takes two steps, leave() and then
 * confirmLeave(), so that a motion or drop in between can cancel it. A drag that ends after its
 * enter gives a drop or a leave; one that ends before it gives nothing.
 */
#include <gtest/gtest.h>

#include "host/common/file_drag.hpp"

namespace pelo::host {
namespace {

using Outcome = FileDragTracker::DataOutcome;

// Records the tracker's events as short lines: "enter 12,12 /a|/b".
struct UnitFileDrag : ::testing::Test {
    std::vector<std::string> events;
    // Declared after events, so it is destroyed first and its callback cannot reach a vector that
    // is already gone.
    FileDragTracker tracker{[this](const WindowEvent& e) { events.push_back(describe(e)); }};

    // A leave is written without a position. Paths are added only if the event has some, so "over
    // 20,21" also shows that an over event carries none.
    static std::string describe(const WindowEvent& e) {
        using Kind = WindowEvent::Kind;
        std::string name = e.kind == Kind::DragEnter  ? "enter"
                           : e.kind == Kind::DragOver ? "over"
                           : e.kind == Kind::DragDrop ? "drop"
                           : e.kind == Kind::DragLeave ? "leave"
                                                       : "other";
        if (e.kind == Kind::DragLeave) return name;
        std::string text = name + " " + std::to_string(e.position.x) + "," + std::to_string(e.position.y);
        for (std::size_t i = 0; i < e.paths.size(); ++i) text += (i ? "|" : " ") + e.paths[i];
        return text;
    }
    static bool same(FileDragTracker::Reply r, bool accept, bool requestData) {
        return r.accept == accept && r.requestData == requestData;
    }
};

TEST_F(UnitFileDrag, FilesDraggedOverAndDroppedGiveEnterOverAndDropWithPositions) {
    EXPECT_TRUE(same(tracker.motion({10, 10}), true, true));  // first motion asks for the file list
    EXPECT_TRUE(same(tracker.motion({12, 12}), true, false));
    EXPECT_TRUE(events.empty()) << "nothing before the paths are known";
    // Two motions came before the list, yet only one enter follows, at the latest position, 12,12.
    EXPECT_EQ(tracker.data({"/a", "/b c"}), Outcome::Continue);
    tracker.motion({20, 21});
    // The toolkit reports a leave just before the drop; the drop cancels it.
    EXPECT_TRUE(tracker.leave());
    // The drop asks for the data again although the paths are known; the second data() call
    // answers this request and completes the drop.
    EXPECT_TRUE(same(tracker.drop({30, 31}), true, true));
    tracker.confirmLeave();
    EXPECT_EQ(tracker.data({"/a", "/b c"}), Outcome::DropAccepted);
    EXPECT_FALSE(tracker.active());
    EXPECT_EQ(events, (std::vector<std::string>{"enter 12,12 /a|/b c", "over 20,21", "drop 30,31 /a|/b c"}));
}

TEST_F(UnitFileDrag, LeavingTheViewEndsTheDragAfterTheLoopTurns) {
    tracker.motion({1, 2});
    tracker.data({"/a"});
    EXPECT_TRUE(tracker.leave());
    EXPECT_EQ(events.size(), 1u) << "the leave waits for the next turn of the loop";
    tracker.confirmLeave();
    EXPECT_EQ(events, (std::vector<std::string>{"enter 1,2 /a", "leave"}));
    EXPECT_FALSE(tracker.active());
    // Data that arrives after the drag has ended must not start a new one.
    EXPECT_EQ(tracker.data({"/a"}), Outcome::Ignored);

    // A second drag starts afresh, and a leave before its file list arrived sends nothing.
    events.clear();
    EXPECT_TRUE(same(tracker.motion({5, 5}), true, true));
    tracker.leave();
    tracker.confirmLeave();
    EXPECT_EQ(tracker.data({"/late"}), Outcome::Ignored);
    EXPECT_TRUE(events.empty());
}

TEST_F(UnitFileDrag, PointerBackBeforeTheLeaveIsConfirmedKeepsTheDrag) {
    tracker.motion({1, 1});
    tracker.data({"/a"});
    tracker.leave();
    // This motion withdraws the pending leave, so the confirmation after it has no effect.
    tracker.motion({2, 2});
    tracker.confirmLeave();
    EXPECT_TRUE(tracker.active());
    EXPECT_EQ(events, (std::vector<std::string>{"enter 1,1 /a", "over 2,2"}));
}

TEST_F(UnitFileDrag, DataWithoutFilePathsIsRefusedWithoutEvents) {
    tracker.motion({1, 1});
    // An empty list is not reported as a refusal here. It shows in the replies that follow, which
    // neither accept nor ask again, and the drop then ends the drag without waiting for data.
    EXPECT_EQ(tracker.data({}), Outcome::Continue);
    EXPECT_TRUE(same(tracker.motion({2, 2}), false, false));
    EXPECT_TRUE(same(tracker.drop({3, 3}), false, false));
    EXPECT_FALSE(tracker.active());
    EXPECT_TRUE(events.empty());
}

// Two requests are open here, the motion's and the drop's. The first answer serves the drop and
// sends both events, with the enter at the motion's position and the drop at its own.
TEST_F(UnitFileDrag, DropBeforeTheFileListArrivedEntersThenDrops) {
    tracker.motion({5, 6});
    tracker.leave();
    EXPECT_TRUE(same(tracker.drop({7, 8}), true, true));
    tracker.confirmLeave();
    EXPECT_EQ(tracker.data({"/x"}), Outcome::DropAccepted);
    EXPECT_EQ(tracker.data({"/x"}), Outcome::Ignored) << "the answer to the motion's request comes late";
    EXPECT_EQ(events, (std::vector<std::string>{"enter 5,6 /x", "drop 7,8 /x"}));
}

// The enter has already been sent, so a refused drop must still be closed with a leave.
TEST_F(UnitFileDrag, DropWhoseDataHoldsNoFileIsRefusedAndLeaves) {
    tracker.motion({1, 1});
    tracker.data({"/a"});
    tracker.drop({2, 2});
    EXPECT_EQ(tracker.data({}), Outcome::DropRefused);
    EXPECT_EQ(events, (std::vector<std::string>{"enter 1,1 /a", "leave"}));
    EXPECT_FALSE(tracker.active());
}

}  // namespace
}  // namespace pelo::host
