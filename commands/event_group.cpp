#include "commands/event_group.hpp"

#include "bridge/args.hpp"
#include "bridge/page_scripts.hpp"

namespace pelo::commands {

namespace {

using bridge::Answer;
using bridge::Args;
using bridge::EventTarget;

Result<std::string> decodeEventName(const Json& value) {
    auto name = bridge::decodeString(value);
    if (!name) return name;
    if (!bridge::isValidEventName(*name)) return fail(std::string(kInvalidEventNameText));
    return name;
}

Result<std::string> eventName(const Args& args) { return args.decode<std::string>("event", decodeEventName); }
Result<EventTarget> eventTarget(const Args& args) {
    return args.decode<EventTarget>("target", bridge::readEventTarget);
}
Result<Json> payload(const Args& args) {
    auto value = args.optional("payload");
    if (!value) return std::unexpected(value.error());
    return *value ? **value : Json(nullptr);
}

Result<Json> listen(bridge::EventBus& bus, const bridge::Invocation& call, const Args& args, std::uint64_t document) {
    auto event = eventName(args);
    if (!event) return std::unexpected(event.error());
    auto target = eventTarget(args);
    if (!target) return std::unexpected(target.error());
    auto handler = args.u32("handler");
    if (!handler) return std::unexpected(handler.error());
    auto id = bus.listenPage(call.webviewLabel, *event, *target, *handler, document);
    if (!id) return std::unexpected(id.error());
    return Json(*id);
}

Result<Json> unlisten(bridge::EventBus& bus, const Args& args) {
    auto event = eventName(args);
    if (!event) return std::unexpected(event.error());
    auto id = args.u32("eventId");
    if (!id) return std::unexpected(id.error());
    bus.unlistenPage(*event, *id);
    return Json(nullptr);
}

Result<Json> emit(bridge::EventBus& bus, const Args& args) {
    auto event = eventName(args);
    if (!event) return std::unexpected(event.error());
    auto data = payload(args);
    if (!data) return std::unexpected(data.error());
    auto done = bus.emit(*event, std::move(*data));
    if (!done) return std::unexpected(done.error());
    return Json(nullptr);
}

Result<Json> emitTo(bridge::EventBus& bus, const Args& args) {
    auto target = eventTarget(args);
    if (!target) return std::unexpected(target.error());
    auto event = eventName(args);
    if (!event) return std::unexpected(event.error());
    auto data = payload(args);
    if (!data) return std::unexpected(data.error());
    auto done = bus.emitTo(*target, *event, std::move(*data));
    if (!done) return std::unexpected(done.error());
    return Json(nullptr);
}

}  // namespace

std::optional<host::UserScript> EventGroup::pageScript() const {
    return host::UserScript{bridge::eventGroupScript(), true};
}

bool EventGroup::handle(bridge::Invocation& call) {
    using Command = Result<Json> (*)(bridge::EventBus&, const bridge::Invocation&, const Args&, std::uint64_t);
    Command command = nullptr;
    if (call.command == "listen")
        command = [](bridge::EventBus& bus, const bridge::Invocation& c, const Args& args, std::uint64_t document) {
            return listen(bus, c, args, document);
        };
    else if (call.command == "unlisten")
        command = [](bridge::EventBus& bus, const bridge::Invocation&, const Args& args, std::uint64_t) {
            return unlisten(bus, args);
        };
    else if (call.command == "emit")
        command = [](bridge::EventBus& bus, const bridge::Invocation&, const Args& args, std::uint64_t) {
            return emit(bus, args);
        };
    else if (call.command == "emit_to")
        command = [](bridge::EventBus& bus, const bridge::Invocation&, const Args& args, std::uint64_t) {
            return emitTo(bus, args);
        };
    else
        return false;
    // Taken here, on the thread the call arrived on, which is the thread on
    // which documents come and go: a listener is for this document only.
    const std::uint64_t document = bus_->documentOf(call.webviewLabel);
    bridge::AnswerSink sink = call.sink;
    auto job = [bus = bus_, command, document, call = std::move(call)]() {
        const Args args(call);
        Result<Json> result = command(*bus, call, args, document);
        call.sink.answer(result ? Answer::value(*result) : Answer::error(result.error().message));
    };
    if (!pool_) {
        job();
        return true;
    }
    if (!pool_->submit(std::move(job))) sink.answer(Answer::error("the event loop has been closed"));
    return true;
}

}  // namespace pelo::commands
