#pragma once
// The shell's side of a file drag from another program onto a web view: it
// turns the toolkit's drag callbacks into the window's DragEnter / DragOver /
// DragDrop / DragLeave events. Toolkit-free, so the order rules are tested
// without a display; a host feeds it and does what the replies say.
//
// A drag is entered once the dragged file list is known (the toolkit hands
// the data over asynchronously), so DragEnter carries the paths and the
// position of the latest pointer motion. A drag whose data holds no file
// path is refused and produces no event. Toolkits that report "leave" just
// before "drop" are served by leave() deferring the DragLeave: the host runs
// confirmLeave() on the next turn of its event loop, and a drop in between
// cancels the leave.
#include <functional>
#include <string>
#include <vector>

#include "host/seam/host.hpp"

namespace pelo::host {

class FileDragTracker {
public:
    using Sink = std::function<void(const WindowEvent&)>;
    explicit FileDragTracker(Sink sink) : sink_(std::move(sink)) {}

    struct Reply {
        bool accept = false;       // offer the copy action (false: refuse the drag)
        bool requestData = false;  // ask the source for its file list now
    };

    // The pointer moved over the web view (client-area position, physical).
    Reply motion(PhysicalPosition at);
    // The pointer left, or a drop follows. True: call confirmLeave() on the
    // next turn of the event loop unless drop() comes first.
    bool leave();
    void confirmLeave();
    // The user dropped. `requestData` asks for the file list; when neither
    // field is set the drop is refused and over at once.
    Reply drop(PhysicalPosition at);

    enum class DataOutcome {
        Ignored,       // no data was expected
        Continue,      // the drag goes on
        DropAccepted,  // the drop is done: finish it as a success
        DropRefused,   // the drop is done: finish it as a failure
    };
    // The file list asked for arrived (empty when the data held no file path).
    DataOutcome data(std::vector<std::string> paths);

    // Whether a drag is in progress (between the first motion and the end).
    bool active() const { return state_ != State::Idle; }

private:
    enum class State { Idle, Waiting, Entered, Refused, Dropping };
    void emit(WindowEvent::Kind kind, bool withPaths);
    void reset();

    Sink sink_;
    State state_ = State::Idle;
    bool entered_ = false;  // DragEnter was sent for this drag
    bool leavePending_ = false;
    PhysicalPosition last_{};    // latest motion
    PhysicalPosition dropAt_{};
    std::vector<std::string> paths_;
};

}  // namespace pelo::host
