/*
 * Carries named events from the shell to listeners in pages and in the shell. Listeners of both
 * kinds draw ids from one counter and sit in tables under one mutex; page listeners are grouped by
 * web view and event name and remember their document. Every emit variant builds a filter and ends
 * in deliver, which collects the matching listeners under the lock, then queues page scripts and
 * calls shell handlers after releasing it. The last part translates host window events into such
 * emissions and clears a web view's listeners when its window is destroyed.
 */
#include "bridge/event_bus.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "bridge/event_scripts.hpp"

namespace pelo::bridge {

namespace {

std::string payloadText(const Json& payload) {
    // A string that is not valid UTF-8 (a file path, say) is written with
    // replacement characters rather than failing the emission.
    return payload.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool isWindowTarget(const EventTarget& target, std::string_view label) {
    return (target.kind == EventTarget::Kind::Window || target.kind == EventTarget::Kind::WebviewWindow) &&
           target.label == label;
}

}  // namespace

// Decides whether a listener hears an emission. A listener for Any hears everything, whatever the
// filter; otherwise Equal compares the whole target, Label accepts the three labelled kinds, and
// WindowLabel leaves out Webview listeners. For label "main", a Webview listener on "main" passes
// Label but not WindowLabel.
bool EventBus::Filter::matches(const EventTarget& listener) const {
    if (mode == Mode::All || listener.kind == EventTarget::Kind::Any) return true;
    switch (mode) {
        case Mode::Equal: return listener == target;
        case Mode::Label:
            return listener.label == target.label &&
                   (listener.kind == EventTarget::Kind::Window || listener.kind == EventTarget::Kind::Webview ||
                    listener.kind == EventTarget::Kind::WebviewWindow);
        case Mode::WindowLabel: return isWindowTarget(listener, target.label);
        case Mode::All: break;
    }
    return true;
}

// ---- page listeners ------------------------------------------------------

Result<std::uint32_t> EventBus::listenPage(const PageDocument& document, std::string_view event,
                                           const EventTarget& target, std::uint32_t handlerId) {
    if (!isValidEventName(event)) return fail(invalidEventNameMessage(event));
    // Evaluated afresh on each call: once before an id is spent, and again under the lock just
    // before the listener is stored.
    const auto pageGone = [&] { return !pages_->isCurrent(document); };
    if (pageGone()) return fail("the page that asked has gone");
    const std::uint32_t id = nextId_.fetch_add(1);
    // The record goes to the page first: any delivery that includes this id
    // is queued after it and so finds it in place.
    (void)pages_->evaluate(document, events::listenScript(event, id, writeEventTarget(target), handlerId));
    {
        std::lock_guard lock(mutex_);
        // The page went while the record was on its way (forgetWebview ends
        // the document before it takes this lock).
        if (pageGone()) return fail("the page that asked has gone");
        const std::string& label = document.webviewLabel;
        // Missing levels of the table are created on demand, and the std::string key for the event
        // is built only when the name is new to this web view.
        auto webview = pageListeners_.find(label);
        if (webview == pageListeners_.end()) webview = pageListeners_.emplace(label, NameTable{}).first;
        auto name = webview->second.find(event);
        if (name == webview->second.end()) name = webview->second.emplace(std::string(event), Listeners{}).first;
        name->second.insert_or_assign(id, PageListener{target, document});
    }
    return id;
}

// Removes the listener from the table first, then tells its page. Between the two steps a delivery
// no longer includes the id, though the page still holds its record.
void EventBus::unlistenPage(std::string_view event, std::uint32_t id) {
    std::vector<PageDocument> holders;  // the documents that had the listener
    {
        std::lock_guard lock(mutex_);
        for (auto& [label, names] : pageListeners_) {
            auto name = names.find(event);
            if (name == names.end()) continue;
            if (auto listener = name->second.find(id); listener != name->second.end()) {
                holders.push_back(std::move(listener->second.document));
                name->second.erase(listener);
            }
            // Dropping the empty entry means later events of this name send no script to the web
            // view for it. Erasing from the inner table leaves the outer loop's iterator valid.
            if (name->second.empty()) names.erase(name);
        }
    }
    // Scripts are queued after the lock is released, so the bus is not held while Pages works.
    for (const auto& document : holders) (void)pages_->evaluate(document, events::unlistenScript(event, id));
}

// Looks at what listeners target, not at the web view they live in: a listener in another web view
// that targets this window counts, while one for Any does not.
bool EventBus::hasPageListener(std::string_view windowLabel, std::string_view event) const {
    std::lock_guard lock(mutex_);
    for (const auto& [label, names] : pageListeners_) {
        auto name = names.find(event);
        if (name == names.end()) continue;
        for (const auto& [id, listener] : name->second)
            if (isWindowTarget(listener.target, windowLabel)) return true;
    }
    return false;
}

void EventBus::forgetWebview(std::string_view webviewLabel) {
    // The document ends first: a listen on its way is then refused, whether
    // it takes the lock before the listeners are dropped or after.
    pages_->endDocument(webviewLabel);
    std::lock_guard lock(mutex_);
    // Shell listeners are left alone; they belong to no document and go only through unlisten.
    if (auto it = pageListeners_.find(webviewLabel); it != pageListeners_.end()) pageListeners_.erase(it);
}

// ---- shell listeners -------------------------------------------------------

Result<std::uint32_t> EventBus::listen(std::string_view event, EventTarget target, EventHandler handler) {
    if (!isValidEventName(event)) return fail(invalidEventNameMessage(event));
    const std::uint32_t id = nextId_.fetch_add(1);
    std::lock_guard lock(mutex_);
    // The handler sits behind a shared pointer so that deliver can keep it alive after unlocking.
    // An unlisten during a delivery therefore does not stop a call already collected.
    shellListeners_.insert_or_assign(
        id, ShellListener{std::string(event), std::move(target),
                          std::make_shared<const EventHandler>(std::move(handler))});
    return id;
}

void EventBus::unlisten(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    shellListeners_.erase(id);
}

// ---- emission ----------------------------------------------------------------

Result<void> EventBus::emit(std::string_view event, const Json& payload) {
    return deliver(event, payload, Filter{Filter::Mode::All, {}});
}

// Any widens to a plain emit and AnyLabel matches by label across kinds; the remaining kinds need
// an equal target, so an emission to Window "main" misses a WebviewWindow listener on "main".
Result<void> EventBus::emitTo(const EventTarget& target, std::string_view event, const Json& payload) {
    switch (target.kind) {
        case EventTarget::Kind::Any: return emit(event, payload);
        case EventTarget::Kind::AnyLabel: return deliver(event, payload, Filter{Filter::Mode::Label, target});
        default: return deliver(event, payload, Filter{Filter::Mode::Equal, target});
    }
}

Result<void> EventBus::emitToWindow(std::string_view windowLabel, std::string_view event, const Json& payload) {
    // The target only carries the label here, since the WindowLabel filter does not look at its
    // kind.
    return deliver(event, payload, Filter{Filter::Mode::WindowLabel, EventTarget::window(std::string(windowLabel))});
}

void EventBus::announceWindowCreated(const std::string& label) {
    (void)emit(events::kWindowCreated, Json{{"label", label}});
}

void EventBus::announceWebviewCreated(const std::string& label) {
    (void)emit(events::kWebviewCreated, Json{{"label", label}});
}

// The one path behind every emission. Results of the page scripts are discarded, so the only
// failure it returns is an invalid event name; having no listeners counts as success.
Result<void> EventBus::deliver(std::string_view event, const Json& payload, const Filter& filter) {
    if (!isValidEventName(event)) return fail(invalidEventNameMessage(event));

    struct Delivery {
        PageDocument document;
        std::vector<std::uint32_t> ids;
    };
    std::vector<Delivery> deliveries;
    std::vector<std::pair<std::uint32_t, std::shared_ptr<const EventHandler>>> handlers;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [label, names] : pageListeners_) {
            auto name = names.find(event);
            if (name == names.end() || name->second.empty()) continue;
            // One script per document that has listeners of the name (a web
            // view's listeners are all of its current document, unless a
            // page sent another document's id, which only loses it its own
            // events). The page gets the script even when no listener
            // matched: its dispatch function then simply runs nothing.
            const std::size_t first = deliveries.size();
            for (const auto& [id, listener] : name->second) {
                auto delivery = std::find_if(deliveries.begin() + static_cast<std::ptrdiff_t>(first), deliveries.end(),
                                             [&](const Delivery& d) { return d.document == listener.document; });
                if (delivery == deliveries.end()) {
                    deliveries.push_back(Delivery{listener.document, {}});
                    // push_back may have moved the vector's storage, so the iterator is taken
                    // again. With listeners 3 and 5 in one document and only 5 matching, the
                    // result is one delivery with ids {5}.
                    delivery = deliveries.end() - 1;
                }
                if (filter.matches(listener.target)) delivery->ids.push_back(id);
            }
        }
        for (const auto& [id, listener] : shellListeners_)
            if (listener.event == event && filter.matches(listener.target)) handlers.emplace_back(id, listener.handler);
    }
    if (deliveries.empty() && handlers.empty()) return {};

    // The payload is serialised once, after the early return, and the same text serves pages and
    // handlers.
    const std::string text = payloadText(payload);
    for (const auto& delivery : deliveries)
        (void)pages_->evaluate(delivery.document, events::deliveryScript(event, text, delivery.ids));

    if (!handlers.empty()) {
        Event data{0, std::string(event), text};
        // Handlers run on the emitting thread with no lock held, so they may listen, unlisten or
        // emit themselves. Listeners added meanwhile are not part of this emission.
        for (const auto& [id, handler] : handlers) {
            data.id = id;
            (*handler)(data);
        }
    }
    return {};
}

// ---- window events -------------------------------------------------------------

namespace {

Json sizeJson(const host::PhysicalSize& size) { return Json{{"width", size.width}, {"height", size.height}}; }
Json positionJson(const host::PhysicalPosition& position) { return Json{{"x", position.x}, {"y", position.y}}; }

Json pathsJson(const std::vector<std::string>& paths) {
    // Starting from an explicit array makes an empty list come out as [] instead of null.
    Json out = Json::array();
    for (const auto& path : paths) out.push_back(path);
    return out;
}

}  // namespace

// Subscribes to a window's events and re-emits them on the bus, returning what addListener gives.
// The closure shares ownership of the bus and copies the label, so it does not depend on the
// caller's objects; whether the window has a web view is settled once, at this point.
std::uint64_t attachWindowEvents(const std::shared_ptr<EventBus>& bus, host::Window& window) {
    using Kind = host::WindowEvent::Kind;
    // Every window of this shell has one web view as its content; such a
    // window sends file drags to every listener of its label.
    const bool webviewWindow = window.webview() != nullptr;
    return window.addListener([bus, label = window.label(), webviewWindow](const host::WindowEvent& e) {
        auto toWindow = [&](std::string_view name, const Json& payload) {
            (void)bus->emitToWindow(label, name, payload);
        };
        // Drags go out by label across kinds, so a Webview listener on the label hears them,
        // although it does not hear resize or move.
        auto drag = [&](std::string_view name, const Json& payload) {
            if (webviewWindow)
                (void)bus->emitTo(EventTarget::anyLabel(label), name, payload);
            else
                toWindow(name, payload);
        };
        switch (e.kind) {
            case Kind::Resized: toWindow(events::kResize, sizeJson(e.size)); break;
            case Kind::Moved: toWindow(events::kMove, positionJson(e.position)); break;
            // The close is held back before the event goes out, and the event is emitted either
            // way. A listener for Any receives it but does not hold the window open.
            case Kind::CloseRequested:
                // A page listening for the close request of its window decides
                // itself whether the window closes.
                if (e.closeSignal && bus->hasPageListener(label, events::kCloseRequested)) e.closeSignal->prevent();
                toWindow(events::kCloseRequested, nullptr);
                break;
            case Kind::Destroyed:
                // The event has to go out before forgetWebview, which ends the document and drops
                // the listeners that should hear it. The window's label doubles as its web view's
                // label.
                toWindow(events::kDestroyed, nullptr);
                bus->forgetWebview(label);
                break;
            // One host event becomes two names, chosen by the flag, with null as the payload.
            case Kind::Focused: toWindow(e.focused ? events::kFocus : events::kBlur, nullptr); break;
            case Kind::ScaleFactorChanged:
                toWindow(events::kScaleChange, Json{{"scaleFactor", e.scaleFactor}, {"size", sizeJson(e.size)}});
                break;
            case Kind::ThemeChanged: toWindow(events::kThemeChanged, e.theme == host::Theme::Dark ? "dark" : "light"); break;
            case Kind::DragEnter:
                drag(events::kDragEnter, Json{{"paths", pathsJson(e.paths)}, {"position", positionJson(e.position)}});
                break;
            // Only entering and dropping carry the paths; moving over the window reports just the
            // position, and leaving sends null.
            case Kind::DragOver: drag(events::kDragOver, Json{{"position", positionJson(e.position)}}); break;
            case Kind::DragDrop:
                drag(events::kDragDrop, Json{{"paths", pathsJson(e.paths)}, {"position", positionJson(e.position)}});
                break;
            case Kind::DragLeave: drag(events::kDragLeave, nullptr); break;
        }
    });
}

}  // namespace pelo::bridge
