#pragma once
// The "event" command group: pages subscribe to, unsubscribe from and emit
// events on the shell's event bus.
//
//   listen   {event, target, handler}  -> the new event id
//   unlisten {event, eventId}          -> null
//   emit     {event, payload?}         -> null
//   emit_to  {target, event, payload?} -> null
#include <memory>
#include <optional>
#include <string_view>

#include "bridge/command_group.hpp"
#include "bridge/event_bus.hpp"
#include "bridge/worker_pool.hpp"

namespace pelo::commands {

// The argument error text of an event name that breaks the name rules.
inline constexpr std::string_view kInvalidEventNameText =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

class EventGroup final : public bridge::CommandGroup {
public:
    // Without a pool the commands run on the calling thread.
    EventGroup(std::shared_ptr<bridge::EventBus> bus, std::shared_ptr<bridge::WorkerPool> pool)
        : bus_(std::move(bus)), pool_(std::move(pool)) {}

    std::string_view name() const override { return "event"; }
    std::optional<host::UserScript> pageScript() const override;
    // The commands run on the worker pool like every other command; a
    // listener is tied to the document that asked for it.
    bool handle(bridge::Invocation& call) override;

private:
    std::shared_ptr<bridge::EventBus> bus_;
    std::shared_ptr<bridge::WorkerPool> pool_;
};

}  // namespace pelo::commands
