#include "bridge/channels.hpp"

#include <charconv>

#include "bridge/args.hpp"

namespace pelo::bridge {

std::string bytesAsJsonArray(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 4 + 2);
    out += '[';
    char buffer[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ',';
        auto [end, _] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<unsigned char>(bytes[i]));
        out.append(buffer, end);
    }
    out += ']';
    return out;
}

std::string channelMessageScript(ChannelDataQueue& queue, const std::string& webviewLabel, std::uint32_t channelId,
                                 std::optional<std::uint64_t> index, ChannelPayload payload) {
    const std::string id = std::to_string(channelId);
    auto wrap = [&](std::string message) {
        if (!index) return message;
        return "{ message: " + message + ", index: " + std::to_string(*index) + " }";
    };
    std::string script;
    if (payload.raw && payload.data.size() < kInlineRawLimit) {
        std::string array = bytesAsJsonArray(payload.data);
        script.reserve(array.size() + 96);
        script = "window.__MIREL_INTERNALS__.runCallback(" + id + ", " +
                 wrap("new Uint8Array(" + array + ").buffer") + ")";
    } else if (!payload.raw && payload.data.size() <= kInlineJsonLimit) {
        script = "window.__MIREL_INTERNALS__.runCallback(" + id + ", " + wrap(std::move(payload.data)) + ")";
    } else {
        const std::uint32_t dataId = queue.push(webviewLabel, std::move(payload));
        script = "window.__MIREL_INTERNALS__.invoke('plugin:__MIREL_CHANNEL__|fetch', null, { headers: { "
                 "'Mirel-Channel-Id': '" +
                 std::to_string(dataId) + "' } }).then((response) => window.__MIREL_INTERNALS__.runCallback(" +
                 id + ", " + wrap("response") + ")).catch(console.error)";
    }
    return script;
}

std::string channelEndScript(std::uint32_t channelId, std::uint64_t count) {
    return "window.__MIREL_INTERNALS__.runCallback(" + std::to_string(channelId) + ", { end: true, index: " +
           std::to_string(count) + " })";
}

Channel::Channel(std::uint32_t id, std::string webviewLabel, std::shared_ptr<Pages> pages,
                 std::shared_ptr<ChannelDataQueue> queue)
    : state_(std::make_shared<State>()) {
    state_->id = id;
    state_->webviewLabel = std::move(webviewLabel);
    state_->pages = std::move(pages);
    state_->queue = std::move(queue);
}

Channel::State::~State() {
    if (pages) (void)pages->evaluate(webviewLabel, channelEndScript(id, counter.load()));
}

Result<void> Channel::send(ChannelPayload payload) const {
    const std::uint64_t index = state_->counter.fetch_add(1);
    return state_->pages->evaluate(state_->webviewLabel,
                                   channelMessageScript(*state_->queue, state_->webviewLabel, state_->id, index,
                                                        std::move(payload)));
}

Result<void> Channel::sendJson(const Json& value) const {
    auto text = writeJson(value);
    if (!text) return fail("JSON error: " + text.error().message);
    return send({false, std::move(*text)});
}

Result<Channel> readChannelArgument(const Json& value, std::string_view key, std::string_view command,
                                    const std::string& webviewLabel, std::shared_ptr<Pages> pages,
                                    std::shared_ptr<ChannelDataQueue> queue) {
    if (!value.is_string())
        return fail("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                    "`: " + invalidType(value, "a string"));
    const std::string text = value.get<std::string>();
    auto wrongForm = [&] {
        return fail("invalid channel value `" + text + "`, expected a string in the `" + std::string(kChannelPrefix) +
                    "ID` format");
    };
    if (!text.starts_with(kChannelPrefix)) return wrongForm();
    std::string_view digits = std::string_view(text).substr(kChannelPrefix.size());
    if (digits.starts_with("+")) digits.remove_prefix(1);
    std::uint32_t id = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return wrongForm();
    return Channel(id, webviewLabel, std::move(pages), std::move(queue));
}

Result<void> sendOnCallbackChannel(Pages& pages, ChannelDataQueue& queue, const std::string& webviewLabel,
                                   std::uint32_t callbackId, ChannelPayload payload) {
    return pages.evaluate(webviewLabel,
                          channelMessageScript(queue, webviewLabel, callbackId, std::nullopt, std::move(payload)));
}

}  // namespace pelo::bridge
