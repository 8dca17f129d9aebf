#pragma once
// The channel command group: its one command hands parked payloads to pages.
#include <memory>

#include "bridge/channel_data_queue.hpp"
#include "bridge/command_group.hpp"

namespace pelo::bridge {

inline constexpr std::string_view kChannelGroupName = "__MIREL_CHANNEL__";
inline constexpr std::string_view kChannelFetchCommand = "plugin:__MIREL_CHANNEL__|fetch";

class ChannelGroup : public CommandGroup {
public:
    explicit ChannelGroup(std::shared_ptr<ChannelDataQueue> queue) : queue_(std::move(queue)) {}
    std::string_view name() const override { return kChannelGroupName; }
    const std::shared_ptr<ChannelDataQueue>& queue() const { return queue_; }
    // "fetch": hands out the payload parked under the "Mirel-Channel-Id"
    // header for the calling web view ("data not found" for any other).
    bool handle(Invocation& call) override;

private:
    std::shared_ptr<ChannelDataQueue> queue_;
};

}  // namespace pelo::bridge
