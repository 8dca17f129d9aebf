/*
 * Runs a file drag as a state machine that the host drives through motion(), leave(), drop() and
 * data(). The first motion and an accepted drop ask for the file list; it arrives later through
 * data(), whose effect depends on the state at that moment. Each way a drag can end goes through
 * reset(), so nothing but the stored positions carries over.
 */
#include "host/common/file_drag.hpp"

namespace pelo::host {

void FileDragTracker::emit(WindowEvent::Kind kind, bool withPaths) {
    WindowEvent event(kind);
    // A DragEnter sent late, from a drop, still carries the last motion point; only DragDrop uses
    // the drop point.
    event.position = kind == WindowEvent::Kind::DragDrop ? dropAt_ : last_;
    if (withPaths) event.paths = paths_;
    if (sink_) sink_(event);
}

void FileDragTracker::reset() {
    state_ = State::Idle;
    entered_ = false;
    leavePending_ = false;
    paths_.clear();
}

FileDragTracker::Reply FileDragTracker::motion(PhysicalPosition at) {
    last_ = at;
    leavePending_ = false;  // the pointer is back before the leave was confirmed
    switch (state_) {
        case State::Idle:
            state_ = State::Waiting;
            return {true, true};
        case State::Waiting:
        case State::Dropping:
            return {true, false};
        case State::Entered:
            emit(WindowEvent::Kind::DragOver, false);
            return {true, false};
        case State::Refused:
            return {false, false};
    }
    return {};
}

bool FileDragTracker::leave() {
    // After drop() a leave is ignored, because resetting would lose the Dropping state the awaited
    // list needs.
    if (state_ == State::Idle || state_ == State::Dropping) return false;
    leavePending_ = true;
    return true;
}

void FileDragTracker::confirmLeave() {
    if (!leavePending_) return;
    if (entered_) emit(WindowEvent::Kind::DragLeave, false);
    reset();
}

FileDragTracker::Reply FileDragTracker::drop(PhysicalPosition at) {
    leavePending_ = false;
    dropAt_ = at;
    if (state_ == State::Refused) {
        reset();
        return {false, false};
    }
    if (state_ == State::Idle) last_ = at;
    // The file list is read again for the drop.
    state_ = State::Dropping;
    return {true, true};
}

FileDragTracker::DataOutcome FileDragTracker::data(std::vector<std::string> paths) {
    switch (state_) {
        // A list that arrives after confirmLeave() has reset the tracker ends here.
        case State::Idle:
        case State::Entered:
        case State::Refused:
            return DataOutcome::Ignored;
        case State::Waiting:
            if (paths.empty()) {
                state_ = State::Refused;
                return DataOutcome::Continue;
            }
            paths_ = std::move(paths);
            state_ = State::Entered;
            entered_ = true;
            emit(WindowEvent::Kind::DragEnter, true);
            return DataOutcome::Continue;
        case State::Dropping:
            if (paths.empty()) {
                // Only a drag that was entered is left again.
                if (entered_) emit(WindowEvent::Kind::DragLeave, false);
                reset();
                return DataOutcome::DropRefused;
            }
            paths_ = std::move(paths);
            // When the drop overtakes the first list, the sink still gets DragEnter before
            // DragDrop.
            if (!entered_) emit(WindowEvent::Kind::DragEnter, true);
            emit(WindowEvent::Kind::DragDrop, true);
            // Comes after the events, since emit() copies paths_.
            reset();
            return DataOutcome::DropAccepted;
    }
    return DataOutcome::Ignored;
}

}  // namespace pelo::host
