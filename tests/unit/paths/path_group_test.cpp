/*
 * Checks the path command group from the page's side: arguments go in as JSON, and the answer or
 * the exact error text comes back. Folders reach the group in three ways, and each has its test:
 * injected through the options, supplied by the runtime, or read from the process itself. The
 * Windows fixture injects both folders and the current directory, so its results do not depend on
 * the machine that runs the tests. The page script is compared as well, because it carries the
 * separator and delimiter of the platform.
 */
#include <gtest/gtest.h>

#include "bridge/page_scripts.hpp"
#include "commands/path_group.hpp"
#include "host/seam/process.hpp"
#include "unit/menus/command_fixture.hpp"

namespace pelo::commands {
namespace {

using testing::CommandFixture;
using testing::errorOf;

// The list that the error for an unknown directory number ends with. It names 1 to 23 in full,
// even the kinds that have no folder on a given platform.
const std::string kAllKinds =
    "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23";

// Sets just the folders that the tests need. Cache shares the local folder and data the roaming
// one, which makes kinds 15 and 16, and likewise 13 and 14, resolve to equal paths. The documents
// folder stays unset on purpose for the cases: directory 6 must then answer "unknown path" instead
// of an empty or made-up path.
StandardFolders windowsFolders() {
    StandardFolders f;
    f.localData = R"(C:\Users\ana\AppData\Local)";
    f.cache = f.localData;
    f.config = R"(C:\Users\ana\AppData\Roaming)";
    f.data = f.config;
    f.home = R"(C:\Users\ana)";
    // The executable's folder as a long-path aware loader may report it.
    f.resource = R"(\\?\C:\Program Files\Pelo)";
    return f;
}

// Builds the group on Windows forms, whatever system runs the test. The currentDir callback
// captures the fixture and looks at cwdFails when it is called, not when the group is made, so a
// test can switch the failure on midway. The group is kept in a member besides being added to the
// command fixture, because one test asks it for its page script directly.
struct WindowsPathGroup : ::testing::Test {
    WindowsPathGroup() : f(bridge::windowsPlatformForms(false)) {
        PathGroupOptions options;
        options.folders = [] { return windowsFolders(); };
        options.currentDir = [this]() -> Result<std::string> {
            if (cwdFails) return fail("failed to read current dir: No such file or directory");
            return std::string(R"(C:\work)");
        };
        group = makePathGroup(f.services, options);
        f.add(group);
    }
    Json path(const std::string& command, Json args) { return f.call("path", command, std::move(args)); }

    CommandFixture f;
    std::shared_ptr<bridge::CommandGroup> group;
    bool cwdFails = false;
};

TEST_F(WindowsPathGroup, AnswersInTheWindowsForm) {
    // Joining a, b/ and ../c gives a\b\..\c, and ".." then removes b, which leaves a\c. Resolving
    // does the same from C:\work, except that an absolute piece such as D:/data discards what came
    // before it. An ext of null behaves like a missing one.
    const std::vector<std::tuple<std::string, Json, Json>> cases = {
        {"join", {{"paths", {"a", "b/", "../c"}}}, Json{{"ok", R"(a\c)"}}},
        {"join", {{"paths", Json::array()}}, Json{{"ok", "."}}},
        {"resolve", {{"paths", {"x", "..", "y/z"}}}, Json{{"ok", R"(C:\work\y\z)"}}},
        {"resolve", {{"paths", {"D:/data", "f"}}}, Json{{"ok", R"(D:\data\f)"}}},
        {"normalize", {{"path", R"(\\?\C:\a\..\b\)"}}, Json{{"ok", R"(C:\b\)"}}},
        {"normalize", {{"path", R"(\\?\C:\a/b)"}}, Json{{"ok", R"(\\?\C:\a/b)"}}},  // "/" is literal there
        {"dirname", {{"path", R"(C:\docs\report.pdf)"}}, Json{{"ok", R"(C:\docs)"}}},
        {"dirname", {{"path", R"(C:\)"}}, errorOf("path does not have a parent")},
        {"extname", {{"path", "report.pdf"}}, Json{{"ok", "pdf"}}},
        {"extname", {{"path", "README"}}, errorOf("path does not have an extension")},
        {"basename", {{"path", R"(C:\docs\report.pdf)"}, {"ext", ".pdf"}}, Json{{"ok", "report"}}},
        {"basename", {{"path", R"(C:\docs\report.pdf)"}, {"ext", ".txt"}}, Json{{"ok", "report.pdf"}}},
        {"basename", {{"path", R"(C:\docs\report.pdf)"}, {"ext", nullptr}}, Json{{"ok", "report.pdf"}}},
        {"basename", {{"path", R"(C:\)"}}, errorOf("path does not have a basename")},
        {"is_absolute", {{"path", "C:/x"}}, Json{{"ok", true}}},
        {"is_absolute", {{"path", "/x"}}, Json{{"ok", false}}},
        {"resolve_directory", {{"directory", 17}},
         Json{{"ok", R"(C:\Users\ana\AppData\Local\com.vantorel.pelo\logs)"}}},
        {"resolve_directory", {{"directory", 13}, {"path", "cfg/app.json"}},
         Json{{"ok", R"(C:\Users\ana\AppData\Roaming\com.vantorel.pelo\cfg\app.json)"}}},
        {"resolve_directory", {{"directory", 21}, {"path", R"(\\?\C:\x)"}}, Json{{"ok", R"(C:\x)"}}},
        // A folder in the extended-length form is answered in the short one,
        // with or without a path below it.
        {"resolve_directory", {{"directory", 11}}, Json{{"ok", R"(C:\Program Files\Pelo)"}}},
        {"resolve_directory", {{"directory", 11}, {"path", "icons"}},
         Json{{"ok", R"(C:\Program Files\Pelo\icons)"}}},
        {"resolve_directory", {{"directory", 6}}, errorOf("unknown path")},  // not known to this host
    };
    for (const auto& [command, args, expected] : cases) EXPECT_EQ(path(command, args), expected) << command << args;
}

TEST_F(WindowsPathGroup, DirectoryKindsAndArgumentErrors) {
    // These numbers are on the accepted list but have no folder on Windows, so they get a
    // different error from a number outside the list.
    for (int kind : {19, 20, 22})
        EXPECT_EQ(path("resolve_directory", {{"directory", kind}}), errorOf("unknown path")) << kind;
    const std::string prefix = "invalid args `directory` for command `resolve_directory`: ";
    // The number itself, as the page gave it.
    for (const Json& kind : {Json(0), Json(24), Json(-3), Json(70000)})
        EXPECT_EQ(path("resolve_directory", {{"directory", kind}}),
                  errorOf(prefix + "invalid value: " + kind.dump() + ", expected one of: " + kAllKinds))
            << kind;
    // Text is not converted, even when it spells a valid number.
    EXPECT_EQ(path("resolve_directory", {{"directory", "17"}}),
              errorOf(prefix + "invalid type: string \"17\", expected u16"));
    EXPECT_EQ(path("resolve_directory", Json::object()),
              errorOf("command resolve_directory missing required key directory"));
    // One bad element is enough to refuse the whole list, and the error names the element's type
    // and value.
    EXPECT_EQ(path("join", {{"paths", {"a", 1}}}),
              errorOf("invalid args `paths` for command `join`: invalid type: integer `1`, expected a string"));
    // null is a value of the wrong type, not a missing key.
    EXPECT_EQ(path("normalize", {{"path", nullptr}}),
              errorOf("invalid args `path` for command `normalize`: invalid type: null, expected a string"));
    EXPECT_EQ(path("resolve_directory", {{"directory", nullptr}}),
              errorOf(prefix + "invalid type: null, expected u16"));

    // Resolving an empty list still asks for the current folder, so its failure reaches the caller
    // word for word.
    cwdFails = true;
    EXPECT_EQ(path("resolve", {{"paths", Json::array()}}),
              errorOf("failed to read current dir: No such file or directory"));
}

TEST_F(WindowsPathGroup, ApplicationFoldersFollowTheirBaseFolder) {
    // 13 and 14 are roaming application data plus the identifier, 15 and 16
    // local application data plus the identifier: on Windows the configuration
    // and data folders are one folder, and so are the cache and local data.
    const Json roaming = path("resolve_directory", {{"directory", 13}});
    const Json local = path("resolve_directory", {{"directory", 15}});
    EXPECT_EQ(roaming, (Json{{"ok", R"(C:\Users\ana\AppData\Roaming\com.vantorel.pelo)"}}));
    EXPECT_EQ(local, (Json{{"ok", R"(C:\Users\ana\AppData\Local\com.vantorel.pelo)"}}));
    EXPECT_EQ(path("resolve_directory", {{"directory", 14}}), roaming);
    EXPECT_EQ(path("resolve_directory", {{"directory", 16}}), local);
}

TEST_F(WindowsPathGroup, PageScriptCarriesTheSeparatorAndDelimiter) {
    auto script = group->pageScript();
    // Stops the test before the pointer is used if the group offers no script.
    ASSERT_TRUE(script);
    EXPECT_EQ(script->source, bridge::pathGroupScript(bridge::windowsPlatformForms(false)));
    // The separator is a single backslash. JSON writes it as two, and the single-quoted JavaScript
    // string around the JSON doubles each of them, so four appear in the script.
    EXPECT_NE(script->source.find(R"(JSON.parse('"\\\\"'))"), std::string::npos) << script->source;
    EXPECT_NE(script->source.find(R"(JSON.parse('";"'))"), std::string::npos) << script->source;
}

// A host that names the user's folders itself (the Windows known folders)
// supplies them to the group through the runtime.
TEST(HostFolders, TheRuntimesFoldersReplaceTheXdgOnes) {
    CommandFixture f(bridge::windowsPlatformForms(false));
    host::StandardFolders known = windowsFolders();
    known.resource = R"(C:\Program Files\Vantorel Pelo)";
    known.temp = R"(C:\Users\ana\AppData\Local\Temp)";
    known.publicShare = R"(C:\Users\Public)";
    // The group below is made without options, so these runtime folders are its source. The
    // resource, temp and public folders differ from or add to the shared helper's values, which
    // shows that kinds 11, 12 and 9 come from here.
    f.runtime.folders = known;
    f.add(makePathGroup(f.services));
    const std::vector<std::pair<int, Json>> cases = {
        {17, Json{{"ok", R"(C:\Users\ana\AppData\Local\com.vantorel.pelo\logs)"}}},
        {13, Json{{"ok", R"(C:\Users\ana\AppData\Roaming\com.vantorel.pelo)"}}},
        {11, Json{{"ok", R"(C:\Program Files\Vantorel Pelo)"}}},
        {12, Json{{"ok", R"(C:\Users\ana\AppData\Local\Temp)"}}},
        {9, Json{{"ok", R"(C:\Users\Public)"}}},
        {21, Json{{"ok", R"(C:\Users\ana)"}}},
        {6, errorOf("unknown path")},  // a folder the host could not name
    };
    for (const auto& [kind, expected] : cases)
        EXPECT_EQ(f.call("path", "resolve_directory", {{"directory", kind}}), expected) << kind;
}

TEST(LinuxPathGroup, UsesThePosixRulesAndTheXdgFolders) {
    CommandFixture f;
    PathGroupOptions options;
    options.folders = [] {
        FolderEnvironment env;
        // One variable is set and the others read as missing, so the data folder comes from
        // /var/data and nothing leaks in from the real environment. Logs, kind 17, therefore end
        // up below /var/data.
        env.env = [](const std::string& name) -> std::optional<std::string> {
            if (name == "XDG_DATA_HOME") return "/var/data";
            return std::nullopt;
        };
        env.home = "/home/ana";
        env.executableDir = "/opt/pelo";
        return linuxStandardFolders(env);
    };
    auto group = makePathGroup(f.services, options);
    f.add(group);
    EXPECT_EQ(f.call("path", "resolve_directory", {{"directory", 17}}),
              (Json{{"ok", "/var/data/com.vantorel.pelo/logs"}}));
    EXPECT_EQ(f.call("path", "resolve_directory", {{"directory", 11}, {"path", "icons"}}),
              (Json{{"ok", "/opt/pelo/icons"}}));
    EXPECT_EQ(f.call("path", "join", {{"paths", {"a", "b/", "../c"}}}), (Json{{"ok", "a/c"}}));
    // Without drive letters in the POSIX rules, this text is just a relative name.
    EXPECT_EQ(f.call("path", "is_absolute", {{"path", R"(C:\x)"}}), (Json{{"ok", false}}));
    EXPECT_EQ(group->pageScript()->source, bridge::pathGroupScript(f.runtime.platform()));

    // Without injected sources the group reads this process's environment:
    // its current folder is absolute by the rules of the platform it runs on.
    CommandFixture g;
    g.add(makePathGroup(g.services));
    // With no pieces to add, the answer is the current folder itself.
    const Json cwd = g.value("path", "resolve", {{"paths", Json::array()}});
    // The rules are picked at run time because the process may run on either platform, while the
    // fixture's own forms are the default ones.
    const PathFlavor processFlavor = host::process::windowsPaths() ? PathFlavor::Windows : PathFlavor::Posix;
    // The type is tested first, since get<std::string> throws on a value that is not a string.
    EXPECT_TRUE(cwd.is_string() && isAbsolutePath(cwd.get<std::string>(), processFlavor)) << cwd;
    EXPECT_TRUE(g.value("path", "resolve_directory", {{"directory", 12}}).is_string());
}

}  // namespace
}  // namespace pelo::commands
