/*
 * Turns OLE drags over the child windows of a host window into window events passed to one
 * callback. FileDropTargets owns a reference to a single DropTarget and registers it on the
 * windows; OLE then calls that object, which decides on entry whether the drag carries files and
 * keeps the answer for the following calls. Registered windows are also subclassed where possible,
 * so that their destruction revokes the registration. At the end the registrations go first and
 * the target is detached afterwards, so that a reference OLE still holds can no longer reach the
 * callback.
 */
#include "host/win32/win32_file_drop.hpp"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <utility>

#include "host/win32/com_object.hpp"

namespace pelo::host::win32 {

std::optional<std::vector<std::string>> droppedFiles(IDataObject* data) {
    if (!data) return std::nullopt;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium))) return std::nullopt;
    std::vector<std::string> paths;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        if (auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
            // The index 0xFFFFFFFF asks for the number of files instead of a name.
            const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                // The first call returns the length without the terminator, while the second wants
                // the buffer size including it. Hence length + 1, whose last unit falls on the
                // string's own closing NUL.
                const UINT length = DragQueryFileW(drop, i, nullptr, 0);
                std::wstring path(length, L'\0');
                DragQueryFileW(drop, i, path.data(), length + 1);
                if (!path.empty()) paths.push_back(narrow(path));
            }
            GlobalUnlock(medium.hGlobal);
        }
    }
    // After a successful GetData the medium is the caller's to release, even when locking it
    // failed or it held no files.
    ReleaseStgMedium(&medium);
    if (paths.empty()) return std::nullopt;
    return paths;
}

namespace {

// The drop target of one web view, shared by all windows it is registered on.
class DropTarget final : public ComObject<DropTarget, IDropTarget, IID_IDropTarget> {
public:
    DropTarget(HWND host, FileDropTargets::Sink sink) : host_(host), sink_(std::move(sink)) {}

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL at, DWORD* effect) override {
        auto paths = droppedFiles(data);
        // Remembered because DragOver receives no data object and has to answer from this flag.
        valid_ = paths.has_value();
        if (effect) *effect = valid_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        if (valid_) send(WindowEvent::Kind::DragEnter, at, std::move(*paths));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL at, DWORD* effect) override {
        if (effect) *effect = valid_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        if (valid_) send(WindowEvent::Kind::DragOver, at, {});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        // Clearing the flag while testing it means that a drag that was refused on entry leaves
        // without an event.
        if (std::exchange(valid_, false)) send(WindowEvent::Kind::DragLeave, POINTL{}, {});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL at, DWORD* effect) override {
        // OLE calls no DragLeave after a drop, so the flag is reset here. The paths are read again
        // from the dropped object, since those of DragEnter were handed to the sink.
        const bool valid = std::exchange(valid_, false);
        auto paths = valid ? droppedFiles(data) : std::nullopt;
        if (effect) *effect = paths ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        if (paths) send(WindowEvent::Kind::DragDrop, at, std::move(*paths));
        return S_OK;
    }

    void detach() {
        // OLE may keep the object alive after its owner is gone; with an empty sink, send returns
        // at once.
        sink_ = nullptr;
        host_ = nullptr;
    }

private:
    void send(WindowEvent::Kind kind, POINTL at, std::vector<std::string> paths) {
        if (!sink_) return;
        WindowEvent event{kind};
        if (kind != WindowEvent::Kind::DragLeave) {
            // OLE reports screen coordinates: with the host's client area starting at (100, 50), a
            // drag at (130, 90) is sent as (30, 40). DragLeave has no position and keeps the
            // event's default.
            POINT point{at.x, at.y};
            if (host_) ScreenToClient(host_, &point);
            event.position = PhysicalPosition{point.x, point.y};
        }
        event.paths = std::move(paths);
        sink_(std::move(event));
    }

    HWND host_;
    FileDropTargets::Sink sink_;
    bool valid_ = false;  // the drag in progress carries a file list
};

// Only collects; registering happens after the enumeration has finished. Returning TRUE keeps it
// going.
BOOL CALLBACK collectChild(HWND child, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    return TRUE;
}

}  // namespace

FileDropTargets::FileDropTargets(HWND host, Sink sink) : host_(host), target_(new DropTarget(host, std::move(sink))) {}

FileDropTargets::~FileDropTargets() {
    for (HWND window : registered_)
        if (IsWindow(window)) {
            // The procedure and the id together identify a subclass, so both must match what
            // registerChildren passed to SetWindowSubclass.
            RemoveWindowSubclass(window, watch, reinterpret_cast<UINT_PTR>(this));
            RevokeDragDrop(window);
        }
    static_cast<DropTarget*>(target_)->detach();
    target_->Release();
}

// Watches a window the target is registered on: when it is destroyed, the
// registration goes first.
LRESULT CALLBACK FileDropTargets::watch(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR self) {
    // The window still exists while it handles WM_DESTROY, so revoking works here. The message is
    // passed on afterwards, so the window's own handling still runs.
    if (message == WM_DESTROY) reinterpret_cast<FileDropTargets*>(self)->forget(window);
    return DefSubclassProc(window, message, wParam, lParam);
}

void FileDropTargets::forget(HWND window) {
    RemoveWindowSubclass(window, watch, reinterpret_cast<UINT_PTR>(this));
    RevokeDragDrop(window);
    std::erase(registered_, window);
}

void FileDropTargets::registerChildren() {
    if (!host_ || !IsWindow(host_)) return;
    std::vector<HWND> children;
    // Reaches nested descendants as well, not only direct children.
    EnumChildWindows(host_, collectChild, reinterpret_cast<LPARAM>(&children));
    // Windows of another thread that are gone drop out of the list (the
    // watched ones left it when they were destroyed).
    std::erase_if(registered_, [](HWND window) { return !IsWindow(window); });
    for (HWND child : children) {
        if (std::find(registered_.begin(), registered_.end(), child) != registered_.end()) continue;
        HRESULT result = RegisterDragDrop(child, target_);
        if (result == DRAGDROP_E_ALREADYREGISTERED) {
            // The engine still accepts drops there itself: ours replaces it.
            RevokeDragDrop(child);
            result = RegisterDragDrop(child, target_);
        }
        // A window that refuses stays off the list, so the next call tries it again.
        if (FAILED(result)) continue;
        registered_.push_back(child);
        // Windows of another thread cannot be watched; their registration
        // stays until the targets go.
        SetWindowSubclass(child, watch, reinterpret_cast<UINT_PTR>(this), reinterpret_cast<DWORD_PTR>(this));
    }
}

}  // namespace pelo::host::win32
