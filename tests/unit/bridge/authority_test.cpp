/*
 * Checks how a page's origin, its window label and the command name decide whether a call reaches
 * a command group, is refused with a text or gets no answer. Several tests go through
 * BridgeFixture, whose recording groups echo their own name and the command, so the outcome text
 * shows which group ran. Others ask single steps directly: classify for the origin,
 * splitCommandName for the name, resolveAccess for the grants. The last test fills its own access
 * tables and builds its own authority, so it depends on no grant of the fixture's context.
 */
#include <gtest/gtest.h>

#include "bridge_fixture.hpp"

namespace pelo::bridge {
namespace {

using testing::BridgeFixture;

// The answer as the page would see it: the group reached, or the refusal text.
std::string outcome(const std::optional<Answer>& answer) {
    // A dropped call leaves the optional unset, which has to stay distinct from a call that was
    // answered with a refusal.
    if (!answer) return "<no answer>";
    // Both kinds of answer hold JSON text. A refusal is a JSON string, so get strips its quotes; a
    // success must be an object, where a missing key reads as empty text instead of throwing.
    Json value = Json::parse(answer->data);
    if (answer->isFailure()) return "error: " + value.get<std::string>();
    return "ok: " + value.value("group", std::string()) + "|" + value.value("command", std::string());
}

TEST(Authority, JudgesCallsByOriginWindowAndTable) {
    BridgeFixture f;
    // The fixture has already opened main. These labels differ from it by one more character and
    // by case, so their rows show that a grant for main matches neither a longer label nor another
    // spelling.
    f.addWindow("main2");
    f.addWindow("Main");
    struct Case {
        const char* page;
        const char* command;
        const char* label;
        const char* expected;
    };
    // The refusal texts show how far a call got. The fixture registers neither a tray nor a log
    // group, yet tray fails as a missing plugin and log on its access. A name without the plugin:
    // prefix gets the same not-found text from local and remote pages, and the empty name leaves
    // two spaces in it. The channel fetch passes the access check even from a remote page and
    // fails on its missing header, while another command of the same group is refused.
    const Case cases[] = {
        {"mirel://localhost/index.html", "plugin:window|inner_size", "main", "ok: window|inner_size"},
        {"mirel://localhost:8080/index.html", "plugin:window|inner_size", "main", "ok: window|inner_size"},
        {"mirel://localhost/index.html", "plugin:window|set_title", "main",
         "error: Command plugin:window|set_title not allowed by ACL"},
        {"https://erp.example.com/pelo", "plugin:window|inner_size", "main",
         "error: Command plugin:window|inner_size not allowed by ACL"},
        {"mirel://localhost/index.html", "plugin:window|inner_size", "main2",
         "error: Command plugin:window|inner_size not allowed by ACL"},
        {"mirel://localhost/index.html", "plugin:window|inner_size", "Main",
         "error: Command plugin:window|inner_size not allowed by ACL"},
        {"mirel://localhost/", "plugin:window", "main", "error: Command plugin:window not allowed by ACL"},
        {"mirel://localhost/", "plugin:window|inner_size|x", "main",
         "error: Command plugin:window|inner_size|x not allowed by ACL"},
        {"mirel://localhost/", "plugin:tray|set_tooltip", "main", "error: plugin tray not found"},
        {"mirel://localhost/", "plugin:log|log", "main", "error: Command plugin:log|log not allowed by ACL"},
        {"mirel://localhost/", "get_secret", "main", "error: Command get_secret not found"},
        {"https://erp.example.com/pelo", "get_secret", "main", "error: Command get_secret not found"},
        {"mirel://localhost/", "", "main", "error: Command  not found"},
        {"https://erp.example.com/pelo", "plugin:__MIREL_CHANNEL__|fetch", "main", "error: missing channel id header"},
        {"https://erp.example.com/pelo", "plugin:__MIREL_CHANNEL__|other", "main",
         "error: Command plugin:__MIREL_CHANNEL__|other not allowed by ACL"},
        // The http form of the app origin belongs to Windows; here it is remote.
        {"http://mirel.localhost/index.html", "plugin:window|inner_size", "main",
         "error: Command plugin:window|inner_size not allowed by ACL"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(f.call(c.command, c.page, c.label)), c.expected) << c.page << " " << c.command;
}

TEST(Authority, AGroupThatLacksTheCommandAnswersNotFoundWithThePiece) {
    BridgeFixture f;
    // "unknown" is granted nowhere, so check with a group command the table allows:
    // the registry reports the piece only when the group exists but lacks it.
    Invocation call;
    // The registry is called directly, so no access check runs and fullCommand stays empty. The
    // recording group declines this one name by returning false without answering, which leaves
    // the answer to the registry.
    call.command = "unknown";
    std::optional<Answer> answer;
    // Writes to a local by reference, so the check below counts on the answer coming before
    // dispatch returns.
    call.sink = AnswerSink([&](Answer a) { answer = a; });
    f.groups->dispatch("window", std::move(call));
    ASSERT_TRUE(answer);
    // Compared as JSON text, hence the quotes inside the string.
    EXPECT_EQ(answer->data, "\"Command unknown not found\"");
}

TEST(Authority, ClassifiesTheWindowsFormsOfTheAppOrigin) {
    BridgeFixture f("http://mirel.localhost");
    struct Case {
        const char* page;
        bool local;
    };
    // The last row has the app host in the middle of a longer host name, so it would pass as local
    // if the host were searched for instead of compared whole.
    const Case cases[] = {
        {"http://mirel.localhost/index.html", true},
        {"https://mirel.localhost/index.html", true},
        {"http://mirel.localhost:8080/", true},
        {"mirel://localhost/index.html", false},
        {"https://erp.example.com/pelo", false},
        {"http://127.0.0.1/", false},
        {"http://evil.mirel.localhost.example.com/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.authority->classify(parseUrl(c.page).value()).isLocal(), c.local) << c.page;

    // Rule C: a registered custom scheme's pages under http://<scheme>.localhost.
    EXPECT_FALSE(f.authority->classify(parseUrl("http://reports.localhost/").value()).isLocal());
    f.authority->registerCustomScheme("reports");
    EXPECT_TRUE(f.authority->classify(parseUrl("http://reports.localhost/").value()).isLocal());
    EXPECT_FALSE(f.authority->classify(parseUrl("reports://localhost/").value()).isLocal());
}

TEST(Authority, AWrongInvokeKeyDropsTheCallWithOneLine) {
    BridgeFixture f;
    // The remote page would get an access refusal if its key were right. That it gets no answer
    // either shows that the key is judged before the access.
    for (const char* page : {"mirel://localhost/", "https://erp.example.com/pelo"}) {
        f.diagnostics.clear();
        // The key sent has the right length, 20 characters, and differs from the fixture's in the
        // last one alone, so a comparison that stops early would accept it.
        EXPECT_EQ(outcome(f.call("plugin:window|inner_size", page, "main", "0123456789abcdefghiX")), "<no answer>");
        ASSERT_EQ(f.diagnostics.size(), 1u);
        EXPECT_NE(f.diagnostics[0].find("0123456789abcdefghiX"), std::string::npos);
        // The line may repeat what the page sent, but not the key it should have sent.
        EXPECT_EQ(f.diagnostics[0].find(f.key), std::string::npos) << "the expected key must not be written";
    }
    // A page cannot write lines of any length: a long value is cut, and the
    // line says how long it was.
    f.diagnostics.clear();
    // The letter changes after 64 characters, which makes the place of the cut visible. The
    // reported length is that of the whole value: 64 + 1048576 = 1048640.
    const std::string huge = std::string(64, 'k') + std::string(1 << 20, 'x');
    EXPECT_EQ(outcome(f.call("plugin:window|inner_size", "mirel://localhost/", "main", huge)), "<no answer>");
    ASSERT_EQ(f.diagnostics.size(), 1u);
    EXPECT_EQ(f.diagnostics[0],
              "call dropped: the invoke key is wrong; received \"" + std::string(64, 'k') + "\"... (1048640 bytes)");
}

TEST(Authority, SplitsCommandNames) {
    struct Case {
        const char* name;
        bool group;
        const char* groupName;
        const char* command;
    };
    // Without the prefix a name stays whole, even with a bar in it. With it, the group runs to the
    // first bar and the command to the next one, so plugin:a|b|c gives a and b and leaves c out. A
    // missing bar gives an empty command, not a failure.
    const Case cases[] = {
        {"plugin:window|inner_size", true, "window", "inner_size"},
        {"plugin:window", true, "window", ""},
        {"plugin:a|b|c", true, "a", "b"},
        {"plugin:|x", true, "", "x"},
        {"window|inner_size", false, "", "window|inner_size"},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        auto n = splitCommandName(c.name);
        EXPECT_EQ(n.isGroup, c.group) << c.name;
        EXPECT_EQ(n.group, c.groupName) << c.name;
        EXPECT_EQ(n.command, c.command) << c.name;
    }
}

TEST(Authority, ResolvesGrantsByWebviewThenWindowPatterns) {
    BridgeFixture f;
    CallerOrigin local{CallerOrigin::Kind::Local, parseUrl("mirel://localhost/").value()};
    // The two labels differ here, whereas the fixture's call passes one label for both. A match on
    // the first is enough to find the grant; the check with main as the second label alone finds
    // none, so swapping the arguments would change the result.
    auto grants = f.authority->resolveAccess("plugin:window|inner_size", "main", "elsewhere", local);
    ASSERT_TRUE(grants);
    ASSERT_EQ(grants->size(), 1u);
    EXPECT_EQ((*grants)[0]->origin.kind, context::OriginContext::Kind::Local);
    EXPECT_FALSE(f.authority->resolveAccess("plugin:window|inner_size", "other", "main", local));
    // Both labels match this time, so the refusal comes from the origin: the one grant found above
    // is for local pages.
    CallerOrigin remote{CallerOrigin::Kind::Remote, parseUrl("https://erp.example.com/pelo").value()};
    EXPECT_FALSE(f.authority->resolveAccess("plugin:window|inner_size", "main", "main", remote));
}

}  // namespace
}  // namespace pelo::bridge

namespace pelo::bridge {
namespace {

// Grants for remote pages name their pages by URL pattern; a deny wins over
// an allow, and a pattern that cannot be parsed matches nothing. Each caller
// is judged twice, against the patterns the authority parsed when made.
TEST(Authority, RemoteGrantsFollowTheirUrlPatterns) {
    auto access = std::make_shared<context::AccessData>();
    // Makes a remote grant for the label main, held in the first pattern list; the second list
    // stays empty.
    const auto grant = [](std::string pattern) {
        return context::CommandGrant{context::OriginContext::remote(std::move(pattern)),
                                     {GlobPattern::parse("main").value()},
                                     {},
                                     std::nullopt};
    };
    // The denied pattern lies inside the allowed one. /pelo/admin/users matches both and is
    // refused, /pelo/orders matches the allowed one alone and passes.
    access->resolved.allowed["plugin:window|inner_size"] = {grant("https://erp.example.com/pelo/*")};
    access->resolved.denied["plugin:window|inner_size"] = {grant("https://erp.example.com/pelo/admin*")};
    access->resolved.allowed["plugin:window|title"] = {grant("https://[bad")};
    // The tables must be filled before this line, because the authority parses the patterns as it
    // is made. It gets no registry, since the test only resolves grants and dispatches nothing.
    Authority authority(access, nullptr, Authority::Options{"key", "mirel://localhost", std::nullopt});

    struct Case {
        const char* page;
        const char* command;
        bool allowed;
    };
    const Case cases[] = {
        {"https://erp.example.com/pelo/orders", "plugin:window|inner_size", true},
        {"https://erp.example.com/pelo/admin/users", "plugin:window|inner_size", false},
        {"https://erp.example.com/other", "plugin:window|inner_size", false},
        {"https://evil.example.net/pelo/orders", "plugin:window|inner_size", false},
        {"https://erp.example.com/pelo/orders", "plugin:window|title", false},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases) {
            const CallerOrigin remote{CallerOrigin::Kind::Remote, parseUrl(c.page).value()};
            EXPECT_EQ(authority.resolveAccess(c.command, "main", "main", remote).has_value(), c.allowed)
                << c.page << " " << c.command << " round " << round;
        }
    // A local page never matches a remote grant.
    const CallerOrigin local{CallerOrigin::Kind::Local, parseUrl("mirel://localhost/").value()};
    // The command and labels are those of the first row, which was allowed, so what differs is the
    // caller's origin.
    EXPECT_FALSE(authority.resolveAccess("plugin:window|inner_size", "main", "main", local));
}

}  // namespace
}  // namespace pelo::bridge
