/*
 * Answers a page's fetch of a parked payload in one job: the id is parsed from a request header,
 * the payload is taken out of the shared queue, and the sink gets its bytes or JSON, so a second
 * fetch of the same id finds nothing.
 */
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
    // The whole text has to be one decimal number that fits 32 bits: "+7" gives 7, while "7 ",
    // "-7" and "4294967296" give no id.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return id;
}

}  // namespace

bool ChannelGroup::handle(Invocation& call) {
    if (call.command != "fetch") return false;
    // The job keeps its own copy of the sink, and this one stays behind for runCommand to answer
    // when the pool refuses the job.
    AnswerSink sink = call.sink;
    // The document whose payload it may take is the caller's, as the call
    // arrived.
    auto job = [queue = queue_, document = call.document(), headers = std::move(call.request.headers), sink]() {
        auto id = channelId(headers);
        if (!id) {
            sink.answer(Answer::error("missing channel id header"));
            return;
        }
        // Only the document the payload was parked for may fetch it.
        auto payload = queue->take(document, *id);
        if (!payload) {
            sink.answer(Answer::error("data not found"));
            return;
        }
        sink.answer(payload->raw ? Answer::raw(std::move(payload->data)) : Answer::json(std::move(payload->data)));
    };
    runCommand(pool_.get(), sink, std::move(job));
    return true;
}

}  // namespace pelo::bridge
