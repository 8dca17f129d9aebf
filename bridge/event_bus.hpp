#pragma once
// The event bus: named events with a JSON payload between the shell and the
// pages of its web views.
//
// Pages subscribe through the "event" command group; the bus records each
// page listener in the page's own registry (the listen script) and in its
// page-listener table, and delivers an emission by queueing one delivery
// script per web view that has listeners of the name. The shell's own code
// can listen too (shell listeners); they run on the emitting thread after
// the page deliveries have been queued.
//
// Threads: every method may be called from any thread. The table and the
// shell listeners are kept under one lock, which is never held while a
// script is queued or a shell listener runs.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json.hpp"
#include "bridge/event_name.hpp"
#include "bridge/pages.hpp"
#include "host/seam/host.hpp"

namespace pelo::bridge {

// One emission as a shell listener receives it.
struct Event {
    std::uint32_t id = 0;  // the id of the listener that receives it
    std::string name;
    std::string payload;  // JSON text ("null" when the emission had none)
};

using EventHandler = std::function<void(const Event&)>;

class EventBus {
public:
    explicit EventBus(std::shared_ptr<Pages> pages) : pages_(std::move(pages)) {}
    EventBus(const EventBus&) = delete;
    EventBus& operator=(const EventBus&) = delete;

    // ---- page listeners --------------------------------------------------

    // Records a listener of the page `document`: queues the listen script to
    // that document, then adds (id, target) to the table. Returns the new
    // event id. An invalid name fails before anything is done. A listener
    // whose page has gone since its call arrived is refused and recorded
    // nowhere, so that it cannot outlive its page.
    Result<std::uint32_t> listenPage(const PageDocument& document, std::string_view event, const EventTarget& target,
                                     std::uint32_t handlerId);
    // Forgets the page listener `id` of `event` in every web view and removes
    // its record from the page's registry. Unknown names and ids are ignored.
    void unlistenPage(std::string_view event, std::uint32_t id);
    // True when a page listener of `event`, in any web view, has the target
    // Window or WebviewWindow with `windowLabel`. "Any" listeners do not count.
    bool hasPageListener(std::string_view windowLabel, std::string_view event) const;
    // The web view's document is gone (it committed a new one, or the web
    // view closed): ends the document in Pages, so nothing bound to it
    // reaches the next one, and drops its page listeners, so that neither the
    // next document nor a later web view with the same label inherits them,
    // nor their hold on the window's close request.
    void forgetWebview(std::string_view webviewLabel);

    // ---- shell listeners ---------------------------------------------------

    // Registers a shell listener; it takes its id from the same counter as
    // page listeners. An invalid name fails.
    Result<std::uint32_t> listen(std::string_view event, EventTarget target, EventHandler handler);
    void unlisten(std::uint32_t id);

    // ---- emission ----------------------------------------------------------

    // To every listener of the name, whatever its target.
    Result<void> emit(std::string_view event, const Json& payload);
    // To the listeners of `target` and the "Any" listeners; a target of kind
    // Any is the same as emit. For AnyLabel with label L, listeners with the
    // target Window, Webview or WebviewWindow L match; for the other kinds a
    // listener matches when its target equals `target`.
    Result<void> emitTo(const EventTarget& target, std::string_view event, const Json& payload);
    // To the listeners with the target Window or WebviewWindow `windowLabel`
    // and the "Any" listeners.
    Result<void> emitToWindow(std::string_view windowLabel, std::string_view event, const Json& payload);

    // "mirel://window-created" / "mirel://webview-created" with {"label": ...}
    // to every listener.
    void announceWindowCreated(const std::string& label);
    void announceWebviewCreated(const std::string& label);

    // The ids handed out so far (the next id to be taken).
    std::uint32_t nextId() const { return nextId_.load(); }

private:
    // Which listener targets an emission reaches.
    struct Filter {
        enum class Mode { All, Equal, Label, WindowLabel };
        Mode mode = Mode::All;
        EventTarget target;
        bool matches(const EventTarget& listener) const;
    };

    struct ShellListener {
        std::string event;
        EventTarget target;
        std::shared_ptr<const EventHandler> handler;
    };

    struct PageListener {
        EventTarget target;
        PageDocument document;
    };
    using Listeners = std::map<std::uint32_t, PageListener>;        // by event id
    using NameTable = std::map<std::string, Listeners, std::less<>>;  // by event name

    Result<void> deliver(std::string_view event, const Json& payload, const Filter& filter);

    // Shared: window listeners and commands reach the bus, whatever the
    // order in which the parts of the application go.
    std::shared_ptr<Pages> pages_;
    std::atomic<std::uint32_t> nextId_{0};
    mutable std::mutex mutex_;
    std::map<std::string, NameTable, std::less<>> pageListeners_;  // by web-view label
    std::map<std::uint32_t, ShellListener> shellListeners_;
};

// Turns the events of `window` into page events: registers one window-event
// listener that emits each event under its name ("mirel://resize", ...) to
// the window's label, holds a close request back when a page listens for it
// with this window as target, and forgets the window's page listeners once
// it is destroyed. UI thread. Returns the listener id.
std::uint64_t attachWindowEvents(const std::shared_ptr<EventBus>& bus, host::Window& window);

}  // namespace pelo::bridge
