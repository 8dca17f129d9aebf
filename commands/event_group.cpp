/*
 * Carries out the event commands by decoding their arguments and passing them to the shared event
 * bus. EventGroup::handle claims a call by its name, moves it into a job and gives that to
 * runCommand; the job picks the matching function and answers the call's sink once, with the value
 * or the error's message. The functions decode their arguments one after another and stop at the
 * first bad one, before the bus is touched.
 */
#include "commands/event_group.hpp"

#include "bridge/args.hpp"
#include "bridge/page_scripts.hpp"

namespace pelo::commands {

namespace {

using bridge::Answer;
using bridge::Args;
using bridge::EventTarget;

// Two different errors can come out: the decoder's own when the value is not a string, and the
// name rule's text when it is a string that breaks the rule.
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
// A payload left out becomes JSON null, so listeners get a null instead of the command failing.
Result<Json> payload(const Args& args) {
    auto value = args.optional("payload");
    if (!value) return std::unexpected(value.error());
    return *value ? **value : Json(nullptr);
}

Result<Json> listen(bridge::EventBus& bus, const bridge::Invocation& call, const Args& args) {
    auto event = eventName(args);
    if (!event) return std::unexpected(event.error());
    auto target = eventTarget(args);
    if (!target) return std::unexpected(target.error());
    auto handler = args.u32("handler");
    if (!handler) return std::unexpected(handler.error());
    // A listener is for the document that asked only; the shell's number of
    // it was taken as the call arrived, on the thread on which documents come
    // and go.
    auto id = bus.listenPage(call.document(), *event, *target, *handler);
    if (!id) return std::unexpected(id.error());
    return Json(*id);
}

Result<Json> unlisten(bridge::EventBus& bus, const Args& args) {
    auto event = eventName(args);
    if (!event) return std::unexpected(event.error());
    auto id = args.u32("eventId");
    if (!id) return std::unexpected(id.error());
    // Nothing is read back from the bus here, so the page gets null once both arguments decode.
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

// The target is decoded before the event name, so when both are bad the page hears about the
// target.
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
    const std::string& name = call.command;
    // The name is checked before anything is moved: on false the caller still holds an intact call
    // to offer elsewhere. After true the call has been moved from.
    if (name != "listen" && name != "unlisten" && name != "emit" && name != "emit_to") return false;
    // The sink is copied first because building the job moves the whole call, sink included, into
    // the lambda.
    bridge::AnswerSink sink = call.sink;
    // The job holds its own pointer to the bus and no pointer to the group, so it does not depend
    // on the group still existing when it runs.
    bridge::runCommand(pool_.get(), sink, [bus = bus_, call = std::move(call)]() {
        const Args args(call);
        const Result<Json> result = call.command == "listen"     ? listen(*bus, call, args)
                                    : call.command == "unlisten" ? unlisten(*bus, args)
                                    : call.command == "emit"     ? emit(*bus, args)
                                                                 : emitTo(*bus, args);
        call.sink.answer(result ? Answer::value(*result) : Answer::error(result.error().message));
    });
    return true;
}

}  // namespace pelo::commands
