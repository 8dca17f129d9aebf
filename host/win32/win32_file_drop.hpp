#pragma once
// File drops from other programs onto a web view (UI thread only). The web
// engine's own acceptance of external drops is switched off and the shell's
// drop target is registered on every window the engine puts inside the web
// view's host window; it turns the OLE drag callbacks into the window's
// DragEnter / DragOver / DragDrop / DragLeave events. A drag whose object
// carries no file list (CF_HDROP) is not accepted and produces no event.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/seam/host.hpp"
#include "host/win32/win32_api.hpp"

#include <oleidl.h>

namespace pelo::host::win32 {

// The paths of the object's file list as UTF-8, nullopt when it carries none
// (or an empty one).
std::optional<std::vector<std::string>> droppedFiles(IDataObject* data);

class FileDropTargets {
public:
    // `sink` receives the drag events, positions in physical pixels of the
    // host window's client area; it runs inside the OLE callbacks.
    using Sink = std::function<void(WindowEvent)>;
    FileDropTargets(HWND host, Sink sink);
    ~FileDropTargets();  // revokes what it registered
    FileDropTargets(const FileDropTargets&) = delete;
    FileDropTargets& operator=(const FileDropTargets&) = delete;

    // Registers the drop target on every descendant window of the host
    // window that does not have it yet (the engine may add windows later).
    // A window that already has another drop target gets ours instead.
    // When such a window is destroyed its registration is revoked with it
    // (OLE would otherwise keep its reference on the target for good).
    void registerChildren();
    std::size_t registeredCount() const { return registered_.size(); }
    // The drop target itself, as OLE calls it.
    IDropTarget* target() const { return target_; }

private:
    static LRESULT CALLBACK watch(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                  DWORD_PTR self);
    void forget(HWND window);

    HWND host_;
    IDropTarget* target_;
    std::vector<HWND> registered_;
};

}  // namespace pelo::host::win32
