#pragma once
// The channel command group: its one command hands parked payloads to pages.
#include <memory>

#include "bridge/channel_data_queue.hpp"
#include "bridge/command_group.hpp"
#include "bridge/worker_pool.hpp"

namespace pelo::bridge {

inline constexpr std::string_view kChannelGroupName = "__MIREL_CHANNEL__";
inline constexpr std::string_view kChannelFetchCommand = "plugin:__MIREL_CHANNEL__|fetch";

class ChannelGroup : public CommandGroup {
public:
    // Without a pool the command runs on the calling thread.
    explicit ChannelGroup(std::shared_ptr<ChannelDataQueue> queue, std::shared_ptr<WorkerPool> pool = nullptr)
        : queue_(std::move(queue)), pool_(std::move(pool)) {}
    std::string_view name() const override { return kChannelGroupName; }
    const std::shared_ptr<ChannelDataQueue>& queue() const { return queue_; }
    // "fetch": hands out the payload parked under the "Mirel-Channel-Id"
    // header for the calling web view ("data not found" for any other).
    bool handle(Invocation& call) override;

private:
    std::shared_ptr<ChannelDataQueue> queue_;
    std::shared_ptr<WorkerPool> pool_;
};

}  // namespace pelo::bridge
