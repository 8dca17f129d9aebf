#pragma once
// Channels: streams of messages from the shell to one callback of a page.
// Small messages travel inside the script that runs the callback; larger
// ones are parked in the ChannelDataQueue and the page fetches them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json.hpp"
#include "bridge/channel_data_queue.hpp"
#include "bridge/pages.hpp"

namespace pelo::bridge {

inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
// JSON payloads up to this size are written into the script.
inline constexpr std::size_t kInlineJsonLimit = 8191;
// Raw payloads below this size are written into the script.
inline constexpr std::size_t kInlineRawLimit = 1024;

// Bytes as a JSON array of numbers: "[1,2,3]".
std::string bytesAsJsonArray(std::string_view bytes);

// A page channel: copies share one message counter; when the last copy is
// released the end message goes to the page. The channel belongs to the
// document that made it: once that document is gone the channel is closed,
// its sends and its end go nowhere and nothing is parked for them.
class Channel {
public:
    Channel(std::uint32_t id, PageDocument document, std::shared_ptr<Pages> pages,
            std::shared_ptr<ChannelDataQueue> queue);

    std::uint32_t id() const { return state_->id; }
    const std::string& webviewLabel() const { return state_->document.webviewLabel; }
    const PageDocument& document() const { return state_->document; }

    // Sends one message; fails when the page could not be reached. A send on
    // a closed channel is dropped, which is no failure.
    Result<void> send(ChannelPayload payload) const;
    Result<void> sendJson(const Json& value) const;

private:
    struct State {
        std::uint32_t id;
        PageDocument document;
        std::shared_ptr<Pages> pages;
        std::shared_ptr<ChannelDataQueue> queue;
        std::atomic<std::uint64_t> counter{0};
        ~State();
    };
    std::shared_ptr<State> state_;
};

// Reads a channel argument ("__CHANNEL__:<id>") of `command`, binding the
// channel to the calling document.
Result<Channel> readChannelArgument(const Json& value, std::string_view key, std::string_view command,
                                    const PageDocument& document, std::shared_ptr<Pages> pages,
                                    std::shared_ptr<ChannelDataQueue> queue);

// Sends an answer on the callback channel of a call's success callback.
Result<void> sendOnCallbackChannel(Pages& pages, const std::shared_ptr<ChannelDataQueue>& queue,
                                   const PageDocument& document, std::uint32_t callbackId, ChannelPayload payload);

// The script for one message with index `index` (page channels) or none
// (callback channels). A payload too large for the script is parked in
// `queue` for `document`, under the id `parked` gets.
std::string channelMessageScript(ChannelDataQueue& queue, const PageDocument& document, std::uint32_t channelId,
                                 std::optional<std::uint64_t> index, ChannelPayload payload,
                                 std::optional<std::uint32_t>& parked);
std::string channelEndScript(std::uint32_t channelId, std::uint64_t count);

}  // namespace pelo::bridge
