/*
 * Turns messages for a page callback into scripts and hands them to Pages for one document. A
 * payload is either written into the script or parked in the queue, in which case the script
 * fetches it by id and then runs the callback. Page channels number their messages from a counter
 * shared by all copies and finish with an end message; callback channels send the bare message
 * without a number. Both go through the same delivery step, which also ties a parked payload to
 * the fate of its script.
 */
#include "bridge/channels.hpp"

#include <charconv>

#include "bridge/args.hpp"

namespace pelo::bridge {

std::string bytesAsJsonArray(std::string_view bytes) {
    std::string out;
    // A byte takes at most three digits and a comma, and the brackets add two: bytes 0x01 and 0xff
    // reserve 10 characters and give "[1,255]".
    out.reserve(bytes.size() * 4 + 2);
    out += '[';
    char buffer[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ',';
        // Without the cast a byte above 0x7f could be read as a negative number where char is
        // signed.
        auto [end, _] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<unsigned char>(bytes[i]));
        out.append(buffer, end);
    }
    out += ']';
    return out;
}

std::string channelMessageScript(ChannelDataQueue& queue, const PageDocument& document, std::uint32_t channelId,
                                 std::optional<std::uint64_t> index, ChannelPayload payload,
                                 std::optional<std::uint32_t>& parked) {
    const std::string id = std::to_string(channelId);
    // With index 3 the callback receives { message: ..., index: 3 }; without an index it receives
    // the message itself.
    auto wrap = [&](std::string message) {
        if (!index) return message;
        return "{ message: " + message + ", index: " + std::to_string(*index) + " }";
    };
    std::string script;
    // The two limits differ in kind: 1023 raw bytes go inline and 1024 are parked, while 8191
    // bytes of JSON go inline and 8192 are parked.
    if (payload.raw && payload.data.size() < kInlineRawLimit) {
        std::string array = bytesAsJsonArray(payload.data);
        script.reserve(array.size() + 96);
        script = "window.__MIREL_INTERNALS__.runCallback(" + id + ", " +
                 wrap("new Uint8Array(" + array + ").buffer") + ")";
    } else if (!payload.raw && payload.data.size() <= kInlineJsonLimit) {
        script = "window.__MIREL_INTERNALS__.runCallback(" + id + ", " + wrap(std::move(payload.data)) + ")";
    } else {
        // Parking comes before the script is built, since the script carries the data id, and
        // `parked` is set on this path only.
        const std::uint32_t dataId = queue.push(document, std::move(payload));
        parked = dataId;
        script = "window.__MIREL_INTERNALS__.invoke('plugin:__MIREL_CHANNEL__|fetch', null, { headers: { "
                 "'Mirel-Channel-Id': '" +
                 std::to_string(dataId) + "' } }).then((response) => window.__MIREL_INTERNALS__.runCallback(" +
                 id + ", " + wrap("response") + ")).catch(console.error)";
    }
    return script;
}

// The count is one past the last index used: after messages 0, 1 and 2 the end carries index 3, so
// the page can tell whether messages are still outstanding.
std::string channelEndScript(std::uint32_t channelId, std::uint64_t count) {
    return "window.__MIREL_INTERNALS__.runCallback(" + std::to_string(channelId) + ", { end: true, index: " +
           std::to_string(count) + " })";
}

namespace {

// Runs a message's script in its document; when the script runs nowhere (the
// document went meanwhile), what was parked for it goes too.
Result<void> deliver(Pages& pages, const std::shared_ptr<ChannelDataQueue>& queue, const PageDocument& document,
                     std::uint32_t channelId, std::optional<std::uint64_t> index, ChannelPayload payload) {
    std::optional<std::uint32_t> parked;
    std::string script = channelMessageScript(*queue, document, channelId, index, std::move(payload), parked);
    std::function<void()> release;
    // The closure holds the queue by shared pointer and may run late; if the page has already
    // fetched the payload, take finds nothing and changes nothing.
    if (parked) release = [queue, document, id = *parked] { (void)queue->take(document, id); };
    return pages.evaluate(document, std::move(script), std::move(release));
}

}  // namespace

Channel::Channel(std::uint32_t id, PageDocument document, std::shared_ptr<Pages> pages,
                 std::shared_ptr<ChannelDataQueue> queue)
    : state_(std::make_shared<State>()) {
    state_->id = id;
    state_->document = std::move(document);
    state_->pages = std::move(pages);
    state_->queue = std::move(queue);
}

// Runs on whichever thread releases the last copy of the channel. The counter then equals the
// number of sends, including any dropped because the document had gone.
Channel::State::~State() {
    if (pages && pages->isCurrent(document)) (void)pages->evaluate(document, channelEndScript(id, counter.load()));
}

Result<void> Channel::send(ChannelPayload payload) const {
    // The number is taken atomically before anything else, so concurrent sends from copies of the
    // channel get distinct indexes even if their scripts are queued in another order.
    const std::uint64_t index = state_->counter.fetch_add(1);
    // Closed with its document: nothing is written or parked for a page that
    // is gone. (A document that goes after this check drops the script on the
    // UI thread, and what was parked with it.)
    if (!state_->pages->isCurrent(state_->document)) return {};
    return deliver(*state_->pages, state_->queue, state_->document, state_->id, index, std::move(payload));
}

Result<void> Channel::sendJson(const Json& value) const {
    auto text = writeJson(value);
    if (!text) return fail("JSON error: " + text.error().message);
    return send({false, std::move(*text)});
}

Result<Channel> readChannelArgument(const Json& value, std::string_view key, std::string_view command,
                                    const PageDocument& document, std::shared_ptr<Pages> pages,
                                    std::shared_ptr<ChannelDataQueue> queue) {
    if (!value.is_string())
        return fail("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                    "`: " + invalidType(value, "a string"));
    // A named copy is needed because `digits` below is a view into it and the error message quotes
    // it.
    const std::string text = value.get<std::string>();
    auto wrongForm = [&] {
        return fail("invalid channel value `" + text + "`, expected a string in the `" + std::string(kChannelPrefix) +
                    "ID` format");
    };
    if (!text.starts_with(kChannelPrefix)) return wrongForm();
    std::string_view digits = std::string_view(text).substr(kChannelPrefix.size());
    if (digits.starts_with("+")) digits.remove_prefix(1);
    std::uint32_t id = 0;
    // "__CHANNEL__:42" gives id 42; a bare prefix, trailing characters or a number above
    // 4294967295 are refused as the wrong form.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return wrongForm();
    return Channel(id, document, std::move(pages), std::move(queue));
}

// Passing no index makes the callback receive the plain answer, and no end message follows because
// no Channel object is involved.
Result<void> sendOnCallbackChannel(Pages& pages, const std::shared_ptr<ChannelDataQueue>& queue,
                                   const PageDocument& document, std::uint32_t callbackId, ChannelPayload payload) {
    return deliver(pages, queue, document, callbackId, std::nullopt, std::move(payload));
}

}  // namespace pelo::bridge
