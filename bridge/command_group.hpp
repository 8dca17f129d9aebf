#pragma once
// Command groups and their registry. Groups are kept by name in
// registration order; the registry is filled during start-up only.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "bridge/call.hpp"
#include "bridge/worker_pool.hpp"
#include "host/seam/host.hpp"

namespace pelo::bridge {

// Runs a command's job on the worker pool (in place when there is none). A
// pool that has stopped (the application ending) refuses the job, and the
// call's sink gets "the event loop has been closed".
void runCommand(WorkerPool* pool, const AnswerSink& sink, std::function<void()> job);

class CommandGroup {
public:
    virtual ~CommandGroup() = default;
    virtual std::string_view name() const = 0;
    // Called once at start with the group's configuration value.
    virtual Result<void> initialize(const Json& /*config*/) { return {}; }
    // The group's page script, if it has one.
    virtual std::optional<host::UserScript> pageScript() const { return std::nullopt; }
    // Takes the call when the group has its command (and then answers its
    // sink, now or later, from any thread); false when it has no such command.
    virtual bool handle(Invocation& call) = 0;
};

class CommandRegistry {
public:
    // Adds a group; a second group of the same name is refused.
    Result<void> add(std::shared_ptr<CommandGroup> group);
    // Initialises every group in registration order with its value from
    // `config` (null when absent); the first failure stops and is returned.
    Result<void> initializeAll(const Json& config);
    std::shared_ptr<CommandGroup> find(std::string_view name) const;
    // Hands a call to the group `group`: "plugin {} not found" when no group
    // has that name, "Command {} not found" when the group lacks the command.
    void dispatch(std::string_view group, Invocation call) const;
    std::vector<std::string> names() const;
    // Every group's page script, in registration order.
    std::vector<host::UserScript> pageScripts() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<CommandGroup>> groups_;
};

}  // namespace pelo::bridge
