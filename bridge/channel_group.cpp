#include "bridge/channel_group.hpp"

#include <charconv>

namespace pelo::bridge {

namespace {

std::optional<std::uint32_t> channelId(const host::Headers& headers) {
    const std::string* value = host::findHeader(headers, "Mirel-Channel-Id");
    if (!value) return std::nullopt;
    for (unsigned char c : *value)
        if (!(c == '\t' || (c >= 0x20 && c <= 0x7e))) return std::nullopt;
    std::string_view digits = *value;
    if (digits.starts_with("+")) digits.remove_prefix(1);
    std::uint32_t id = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return id;
}

}  // namespace

bool ChannelGroup::handle(Invocation& call) {
    if (call.command != "fetch") return false;
    auto id = channelId(call.request.headers);
    if (!id) {
        call.sink.answer(Answer::error("missing channel id header"));
        return true;
    }
    // Only the web view the payload was parked for may fetch it.
    auto payload = queue_->take(call.webviewLabel, *id);
    if (!payload) {
        call.sink.answer(Answer::error("data not found"));
        return true;
    }
    call.sink.answer(payload->raw ? Answer::raw(std::move(payload->data)) : Answer::json(std::move(payload->data)));
    return true;
}

}  // namespace pelo::bridge
