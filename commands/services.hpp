#pragma once
// What command groups work with, and the base of groups whose commands run
// on the worker pool.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/error.hpp"
#include "base/json.hpp"
#include "bridge/call.hpp"
#include "bridge/channel_data_queue.hpp"
#include "bridge/command_group.hpp"
#include "bridge/pages.hpp"
#include "bridge/worker_pool.hpp"
#include "context/app_context.hpp"
#include "host/seam/host.hpp"

namespace pelo::bridge {
class EventBus;
}

namespace pelo::commands {

class ResourceTables;

// The shell's parts that commands reach. The application stops and joins
// the pool before it releases any of them, and the runtime goes last of all
// (app::Application), so a handler may hold the runtime by pointer.
struct ShellServices {
    host::Runtime* runtime = nullptr;
    std::shared_ptr<const context::AppContext> context;
    std::shared_ptr<bridge::WorkerPool> pool;
    std::shared_ptr<bridge::Pages> pages;
    std::shared_ptr<bridge::ChannelDataQueue> channelQueue;
    std::shared_ptr<bridge::EventBus> events;
    std::shared_ptr<ResourceTables> resources;
};

// A command's result: an answer for the page, or an error whose text the
// page receives as a JSON string.
using CommandResult = Result<bridge::Answer>;
using CommandHandler = std::function<CommandResult(const bridge::Invocation&)>;

inline CommandResult ok(const Json& value) { return bridge::Answer::value(value); }
inline CommandResult okNull() { return bridge::Answer::json("null"); }

// A group whose commands are looked up by name and run on the worker pool,
// never on the thread that delivered the call.
class TableGroup : public bridge::CommandGroup {
public:
    TableGroup(std::string name, std::shared_ptr<bridge::WorkerPool> pool)
        : name_(std::move(name)), pool_(std::move(pool)) {}

    std::string_view name() const override { return name_; }
    bool handle(bridge::Invocation& call) override;

    void add(std::string command, CommandHandler handler) { handlers_.insert_or_assign(std::move(command), std::move(handler)); }
    bool has(const std::string& command) const { return handlers_.contains(command); }

private:
    std::string name_;
    std::shared_ptr<bridge::WorkerPool> pool_;
    std::map<std::string, CommandHandler, std::less<>> handlers_;
};

}  // namespace pelo::commands
