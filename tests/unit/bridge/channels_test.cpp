#include <gtest/gtest.h>

#include "bridge/channels.hpp"
#include "bridge_fixture.hpp"

namespace pelo::bridge {
namespace {

using testing::BridgeFixture;

Json fetch(BridgeFixture& f, std::optional<std::string> id, const std::string& page = "mirel://localhost/") {
    auto r = f.ipcRequest("plugin%3A__MIREL_CHANNEL__%7Cfetch", "null");
    std::erase_if(r.headers, [](const auto& h) { return h.first == "Origin"; });
    r.headers.emplace_back("Origin", page);
    if (id) r.headers.emplace_back("Mirel-Channel-Id", *id);
    auto response = f.send(r);
    if (testing::header(response, "Content-Type") == "application/octet-stream")
        return Json{{"raw", response.body.size()}};
    return Json{{testing::header(response, "Mirel-Response"), Json::parse(response.body)}};
}

TEST(Channels, InlineOrParkedByPayloadSize) {
    BridgeFixture f;
    auto channel = readChannelArgument("__CHANNEL__:7", "onEvent", "popup", f.document(), f.pages, f.queue).value();
    EXPECT_EQ(channel.id(), 7u);

    const std::string json8191 = "\"" + std::string(8189, 'a') + "\"";
    const std::string json8192 = "\"" + std::string(8190, 'a') + "\"";
    ASSERT_TRUE(channel.send({false, json8191}));
    ASSERT_TRUE(channel.send({false, json8192}));
    ASSERT_TRUE(channel.send({true, std::string(1023, 'b')}));
    ASSERT_TRUE(channel.send({true, std::string(1024, 'b')}));
    auto scripts = f.scripts();
    ASSERT_EQ(scripts.size(), 4u);
    EXPECT_EQ(scripts[0], f.inPage("window.__MIREL_INTERNALS__.runCallback(7, { message: " + json8191 + ", index: 0 })"));
    EXPECT_EQ(scripts[1],
              f.inPage("window.__MIREL_INTERNALS__.invoke('plugin:__MIREL_CHANNEL__|fetch', null, { headers: { "
                       "'Mirel-Channel-Id': '0' } }).then((response) => window.__MIREL_INTERNALS__.runCallback(7, { "
                       "message: response, index: 1 })).catch(console.error)"));
    EXPECT_TRUE(
        scripts[2].starts_with(f.inPage("window.__MIREL_INTERNALS__.runCallback(7, { message: new Uint8Array([98,98,")));
    EXPECT_TRUE(scripts[2].ends_with("]).buffer, index: 2 })"));
    EXPECT_NE(scripts[3].find("'Mirel-Channel-Id': '1'"), std::string::npos);
    EXPECT_NE(scripts[3].find("{ message: response, index: 3 }"), std::string::npos);

    // The parked payloads are fetched once each, raw or JSON as queued, by
    // remote pages as well.
    EXPECT_EQ(fetch(f, "0", "https://erp.example.com"), (Json{{"ok", std::string(8190, 'a')}}));
    EXPECT_EQ(fetch(f, "+1"), (Json{{"raw", 1024}}));
    EXPECT_EQ(fetch(f, "1"), (Json{{"error", "data not found"}}));
    EXPECT_EQ(fetch(f, "abc"), (Json{{"error", "missing channel id header"}}));
    EXPECT_EQ(fetch(f, std::nullopt), (Json{{"error", "missing channel id header"}}));
    EXPECT_EQ(fetch(f, "4294967296"), (Json{{"error", "missing channel id header"}}));
}

TEST(Channels, TheLastCopyEndsTheStreamWithTheMessageCount) {
    BridgeFixture f;
    {
        auto channel = readChannelArgument("__CHANNEL__:9", "c", "cmd", f.document(), f.pages, f.queue).value();
        auto copy = channel;
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(copy.sendJson(Json(i)));
    }
    auto scripts = f.scripts();
    ASSERT_EQ(scripts.size(), 4u);
    EXPECT_EQ(scripts[3], f.inPage("window.__MIREL_INTERNALS__.runCallback(9, { end: true, index: 3 })"));
}

// A channel belongs to the document that made it: once the web view has
// committed the next document, nothing of the channel reaches a page and
// nothing is parked for it, also when the document goes while a message is
// on its way to the page.
TEST(Channels, AChannelClosesWithItsDocument) {
    BridgeFixture f;
    const std::string big = "\"" + std::string(kInlineJsonLimit, 'a') + "\"";
    {
        auto channel = readChannelArgument("__CHANNEL__:7", "onEvent", "popup", f.document(), f.pages, f.queue).value();
        ASSERT_TRUE(channel.send({false, "1"}));
        ASSERT_TRUE(channel.send({false, big}));
        ASSERT_TRUE(channel.send({true, std::string(2048, 'b')}));
        EXPECT_EQ(f.queue->size(), 2u);
        f.pages->endDocument("main");  // before the page got them
        EXPECT_EQ(f.scripts(), std::vector<std::string>{});
        EXPECT_EQ(f.queue->size(), 0u);

        // Later sends, small or large, go nowhere and park nothing; the
        // command that holds the channel goes on without an error.
        EXPECT_TRUE(channel.send({false, "2"}));
        EXPECT_TRUE(channel.send({false, big}));
        EXPECT_TRUE(channel.sendJson(Json{{"a", 1}}));
        EXPECT_EQ(f.queue->size(), 0u);
    }
    // Nor does its end.
    EXPECT_EQ(f.scripts(), std::vector<std::string>{});
}

TEST(Channels, ParkedDataGoesToItsOwnDocumentOnly) {
    BridgeFixture f;
    auto channel = readChannelArgument("__CHANNEL__:7", "onEvent", "popup", f.document(), f.pages, f.queue).value();
    ASSERT_TRUE(channel.send({false, "\"" + std::string(kInlineJsonLimit, 'a') + "\""}));
    // Another document of the web view (one whose commit the shell has not
    // heard of yet) asks for the id: it is not handed out, and stays.
    auto other = f.ipcRequest("plugin%3A__MIREL_CHANNEL__%7Cfetch", "null");
    std::erase_if(other.headers, [](const auto& h) { return h.first == "Mirel-Document-Id"; });
    for (const char* id : {"fedcba9876543210fedcba9876543210", "", "x"}) {
        auto request = other;
        request.headers.emplace_back("Mirel-Channel-Id", "0");
        if (*id) request.headers.emplace_back("Mirel-Document-Id", id);
        EXPECT_EQ(f.send(request).body, "\"data not found\"") << id;
    }
    EXPECT_EQ(fetch(f, "0"), (Json{{"ok", std::string(kInlineJsonLimit, 'a')}}));
}

TEST(Channels, ReadsChannelArguments) {
    BridgeFixture f;
    struct Case {
        Json value;
        const char* error;
    };
    const Case cases[] = {
        {"__CHANNEL__:", "invalid channel value `__CHANNEL__:`, expected a string in the `__CHANNEL__:ID` format"},
        {"__channel__:7", "invalid channel value `__channel__:7`, expected a string in the `__CHANNEL__:ID` format"},
        {"__CHANNEL__:4294967296",
         "invalid channel value `__CHANNEL__:4294967296`, expected a string in the `__CHANNEL__:ID` format"},
        {7, "invalid args `handler` for command `popup`: invalid type: integer `7`, expected a string"},
    };
    for (const auto& c : cases) {
        auto channel = readChannelArgument(c.value, "handler", "popup", f.document(), f.pages, f.queue);
        ASSERT_FALSE(channel) << c.value;
        EXPECT_EQ(channel.error().message, c.error);
    }
    EXPECT_EQ(readChannelArgument("__CHANNEL__:+5", "h", "c", f.document(), f.pages, f.queue).value().id(), 5u);
}

}  // namespace
}  // namespace pelo::bridge
