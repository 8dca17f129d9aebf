// The "event" command group, called as the registry calls it.
#include <gtest/gtest.h>

#include <optional>

#include "bridge/page_scripts.hpp"
#include "commands/event_group.hpp"
#include "events_fixture.hpp"

namespace pelo::bridge {
namespace {

// Sends "event" commands through the group's handle() and checks both the answer the caller gets
// and the scripts the pages are told to run. call() wraps a command in an Invocation and catches
// the answer through the sink, while the bus behind the group queues scripts that takeScripts()
// pumps, returns and clears. Listener ids come from one counter on the bus, so the tests count
// from 0 and compare each delivery with the exact ids it must name. A test that wants only
// deliveries therefore empties the queue once after listening.
class EventCommands : public EventsFixture {
protected:
    // Calls `command` from the page of `webview`; nullopt when the group does
    // not have the command.
    std::optional<Answer> call(const std::string& command, Json args, const std::string& webview = "main") {
        Invocation invocation;
        invocation.command = command;
        invocation.fullCommand = "plugin:event|" + command;
        invocation.request.body = CallBody::fromJson(std::move(args));
        invocation.webviewLabel = webview;
        invocation.windowLabel = webview;
        invocation.request.documentId = testing::kTestDocumentId;
        invocation.request.documentNumber = pages->documentOf(webview);
        std::optional<Answer> answer;
        // The sink writes to the local `answer` by reference. This works because the group has no
        // pool: the command is answered inside handle(), before this frame is left.
        invocation.sink = AnswerSink([&](Answer a) { answer = std::move(a); });
        // nullopt stands only for a command the group does not have. A command that fails still
        // yields an Answer, of kind Failure.
        if (!group.handle(invocation)) return std::nullopt;
        EXPECT_TRUE(answer.has_value()) << command << " was not answered";
        return answer;
    }

    // Built after the base fixture, so `bus` exists when it is passed in. Googletest makes a new
    // fixture object for each test, which restarts the ids at 0.
    commands::EventGroup group{bus, nullptr};  // no pool: commands run on the test thread
};

TEST_F(EventCommands, ListenAnswersTheIdAndEmitDeliversThePayload) {
    auto first = call("listen", {{"event", "mirel://resize"}, {"target", {{"kind", "Any"}}}, {"handler", 4}});
    // The empty event name is accepted. The listener sits in another page and still gets id 1,
    // since ids are counted over the whole bus and not per web view.
    auto second = call("listen", {{"event", ""}, {"target", {{"kind", "Window"}, {"label", "main"}}}, {"handler", 5}},
                       "other");
    auto accented = call("listen", {{"event", "caf\xC3\xA9"}, {"target", {{"kind", "App"}}}, {"handler", 6}});
    ASSERT_TRUE(first && second && accented);
    EXPECT_EQ(first->kind, Answer::Kind::Json);
    EXPECT_EQ(first->data, "0");
    EXPECT_EQ(second->data, "1");
    EXPECT_EQ(accented->data, "2");
    // The first and third calls listened from "main", so two listen scripts wait there. Taking
    // them also clears the queue for the emit checks below.
    EXPECT_EQ(takeScripts("main").size(), 2u);
    EXPECT_EQ(takeScripts("other"),
              std::vector<std::string>{events::listenScript("", 1, Json::parse(R"({"kind":"Window","label":"main"})"), 5)});

    struct Case {
        Json args;
        std::string payload;
    };
    const Case cases[] = {
        {{{"event", "mirel://resize"}}, "null"},
        {{{"event", "mirel://resize"}, {"payload", nullptr}}, "null"},
        {{{"event", "mirel://resize"}, {"payload", {{"a", 1}}}}, R"({"a":1})"},
        {{{"event", "mirel://resize"}, {"payload", "text"}}, R"("text")"},
    };
    for (const auto& c : cases) {
        auto answer = call("emit", c.args);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->data, "null");
        EXPECT_EQ(takeScripts("main"), std::vector<std::string>{delivery("mirel://resize", c.payload, {0})});
    }
}

TEST_F(EventCommands, EmitToFollowsTheTargetAndUnlistenStopsDelivery) {
    const Json windowMain = {{"kind", "Window"}, {"label", "main"}};
    const Json webviewMain = {{"kind", "Webview"}, {"label", "main"}};
    const Json any = {{"kind", "Any"}};
    const Json anyLabelMain = {{"kind", "AnyLabel"}, {"label", "main"}};
    // Hands out ids 0 (Window), 1 (Webview) and 2 (Any) in this order. Sharing handler 1 does not
    // merge the listeners.
    for (const Json& target : {windowMain, webviewMain, any})
        ASSERT_TRUE(call("listen", {{"event", "e"}, {"target", target}, {"handler", 1}}));
    takeScripts("main");

    struct Case {
        Json target;
        std::vector<std::uint32_t> ids;
    };
    // The listener on Any gets the event for each target tried here, so id 2 is in every row.
    // Window and Webview stay apart although both are labelled "main", while AnyLabel reaches
    // both.
    const Case cases[] = {{windowMain, {0, 2}}, {webviewMain, {1, 2}}, {anyLabelMain, {0, 1, 2}}, {any, {0, 1, 2}}};
    for (const auto& c : cases) {
        auto answer = call("emit_to", {{"target", c.target}, {"event", "e"}, {"payload", 1}});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->data, "null");
        EXPECT_EQ(takeScripts("main"), std::vector<std::string>{delivery("e", "1", c.ids)}) << c.target.dump();
    }

    auto unlisten = call("unlisten", {{"event", "e"}, {"eventId", 2}});
    ASSERT_TRUE(unlisten);
    EXPECT_EQ(unlisten->data, "null");
    // emit takes no target and reaches the listeners that are left, 0 and 1. The unlisten script
    // is still queued ahead of the delivery, hence two entries in that order.
    ASSERT_TRUE(call("emit", {{"event", "e"}}));
    EXPECT_EQ(takeScripts("main"),
              (std::vector<std::string>{events::unlistenScript("e", 2), delivery("e", "null", {0, 1})}));
}

TEST_F(EventCommands, BadArgumentsFailTheCallAndChangeNothing) {
    const std::string badName =
        "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
    struct Case {
        std::string command;
        Json args;
        std::string message;
    };
    const Case cases[] = {
        {"listen", {{"event", "a b"}, {"target", {{"kind", "Any"}}}, {"handler", 1}},
         "invalid args `event` for command `listen`: " + badName},
        {"listen", {{"event", "a.b"}, {"target", {{"kind", "Any"}}}, {"handler", 1}},
         "invalid args `event` for command `listen`: " + badName},
        {"listen", {{"event", "\xF0\x9F\x98\x80"}, {"target", {{"kind", "Any"}}}, {"handler", 1}},
         "invalid args `event` for command `listen`: " + badName},
        {"listen", {{"event", 5}, {"target", {{"kind", "Any"}}}, {"handler", 1}},
         "invalid args `event` for command `listen`: invalid type: integer `5`, expected a string"},
        {"listen", {{"target", {{"kind", "Any"}}}, {"handler", 1}}, "command listen missing required key event"},
        {"listen", {{"event", "e"}, {"target", {{"kind", "Window"}}}, {"handler", 1}},
         "invalid args `target` for command `listen`: missing field `label`"},
        {"listen", {{"event", "e"}, {"target", {{"kind", "Nowhere"}}}, {"handler", 1}},
         "invalid args `target` for command `listen`: unknown variant `Nowhere`, expected one of `Any`, `AnyLabel`, "
         "`App`, `Window`, `Webview`, `WebviewWindow`"},
        {"listen", {{"event", "e"}, {"target", {{"kind", "Any"}}}}, "command listen missing required key handler"},
        {"listen", {{"event", "e"}, {"target", {{"kind", "Any"}}}, {"handler", -1}},
         "invalid args `handler` for command `listen`: invalid value: integer `-1`, expected u32"},
        {"unlisten", {{"event", "a b"}, {"eventId", 0}}, "invalid args `event` for command `unlisten`: " + badName},
        {"unlisten", {{"event", "e"}}, "command unlisten missing required key eventId"},
        {"emit", {{"event", "a.b"}}, "invalid args `event` for command `emit`: " + badName},
        {"emit", Json::array(), "command emit missing required key event"},
        {"emit_to", {{"target", "main"}, {"event", "e"}},
         "invalid args `target` for command `emit_to`: invalid type: string \"main\", expected an event target object"},
        {"emit_to", {{"target", {{"kind", "Any"}}}, {"event", "a b"}},
         "invalid args `event` for command `emit_to`: " + badName},
    };
    ASSERT_TRUE(call("listen", {{"event", "e"}, {"target", {{"kind", "Any"}}}, {"handler", 1}}));
    takeScripts("main");
    for (const auto& c : cases) {
        auto answer = call(c.command, c.args);
        ASSERT_TRUE(answer) << c.command;
        EXPECT_EQ(answer->kind, Answer::Kind::Failure);
        // A failure travels as a JSON string, so the expected message is dumped too and gets the
        // same quotes and escapes.
        EXPECT_EQ(answer->data, Json(c.message).dump()) << c.args.dump();
    }
    // The valid listener took id 0, so the counter must still be at 1: a refused listen uses up no
    // id. The empty queue below shows that no refused emit reached that listener.
    EXPECT_EQ(bus->nextId(), 1u);
    EXPECT_TRUE(takeScripts("main").empty());

    // Raw bytes instead of an argument object.
    Invocation raw;
    raw.command = "emit";
    raw.request.body = CallBody::fromBytes("xyz");
    std::optional<Answer> answer;
    raw.sink = AnswerSink([&](Answer a) { answer = std::move(a); });
    ASSERT_TRUE(group.handle(raw));
    EXPECT_EQ(answer->data, R"("command emit expected a value for key event but the IPC call used a bytes payload")");
}

TEST_F(EventCommands, UnknownCommandsAreLeftToTheRegistryAndThePageScriptIsTheGroups) {
    EXPECT_FALSE(call("listen_all", {}));
    EXPECT_FALSE(call("", {}));
    EXPECT_EQ(group.name(), "event");
    auto script = group.pageScript();
    ASSERT_TRUE(script);
    EXPECT_EQ(script->source, eventGroupScript());
    EXPECT_TRUE(script->mainFrameOnly);
}

}  // namespace
}  // namespace pelo::bridge
