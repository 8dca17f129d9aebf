/*
 * Tests the path functions below the command layer with tables of inputs, passing the flavor
 * explicitly so that Windows and POSIX rules both run on any system. The first half covers text
 * rules: normalising, joining, resolving, splitting and shortening, with no file system involved.
 * The second half builds a folder set from a made-up environment and turns directory numbers into
 * paths with it. Environment variables and the user-dirs file are served by callbacks, so the real
 * home folder plays no part.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "commands/path_rules.hpp"

namespace pelo::commands {
namespace {

constexpr auto W = PathFlavor::Windows;
constexpr auto P = PathFlavor::Posix;

// One input under one rule set. The absolute-path table reuses this type and leaves expected
// empty, since its answer is a bool kept beside it.
struct TextCase {
    PathFlavor flavor;
    std::string input;
    std::string expected;
};

// Labels a failure with flavor and quoted input, because the same text can stand in the tables for
// both flavors and an empty input would otherwise be invisible.
std::string describe(PathFlavor flavor, const std::string& input) {
    return std::string(flavor == W ? "windows " : "posix ") + "'" + input + "'";
}

TEST(PathRules, Normalize) {
    const std::vector<TextCase> cases = {
        // Windows: both separators read, "\" written; drive, UNC and device
        // prefixes kept; ".." stops at a root and is kept at a relative start.
        {W, "a/b/../c/./d", R"(a\c\d)"},
        {W, R"(C:\a\..\..\b)", R"(C:\b)"},
        {W, "C:/a//b/", R"(C:\a\b\)"},
        {W, "C:", "C:"},
        {W, R"(C:\)", R"(C:\)"},
        {W, R"(C:a\..\..\b)", R"(C:..\b)"},
        {W, R"(\\server\share\a\..\b)", R"(\\server\share\b)"},
        {W, R"(\\server\share\..)", R"(\\server\share\)"},
        {W, R"(\\.\COM1\x\..)", R"(\\.\COM1\)"},
        {W, R"(\a\..\..\b)", R"(\b)"},
        {W, R"(..\..\a)", R"(..\..\a)"},
        {W, R"(\\?\C:\a\.\b)", R"(C:\a\b)"},
        {W, R"(\\?\C:\CON\b)", R"(\\?\C:\CON\b)"},  // not valid without the prefix
        // Other extended-length prefixes have no short form; ".." stops at
        // the share or the device, as at a drive's root.
        {W, R"(\\?\UNC\server\share\a\..\..\..\b)", R"(\\?\UNC\server\share\b)"},
        {W, R"(\\?\UNC\server\share\)", R"(\\?\UNC\server\share\)"},
        {W, R"(\\?\Volume{1234}\..\..\b)", R"(\\?\Volume{1234}\b)"},
        {W, R"(\\?\pipe\x\..)", R"(\\?\pipe\)"},
        // The texts that normalise to nothing.
        {W, ".", "."},
        {W, "..", ".."},
        {W, "a/..", ""},
        {W, "", ""},
        {W, "./", R"(.\)"},
        {W, R"(a\..\)", R"(.\)"},
        {W, "/", R"(\)"},
        // POSIX: "\" is an ordinary character.
        {P, "/a/b/../../../c", "/c"},
        {P, "a/./b/", "a/b/"},
        {P, "../x/../../y", "../../y"},
        {P, R"(a\b/..)", ""},
        {P, R"(a\b)", R"(a\b)"},
        {P, "//a//b", "/a/b"},
        {P, "./", "./"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizePath(c.input, c.flavor), c.expected) << describe(c.flavor, c.input);
}

TEST(PathRules, JoinAndResolve) {
    // Holds both results for the same pieces, because joining and resolving part ways as soon as a
    // later piece is rooted or absolute.
    struct Case {
        PathFlavor flavor;
        std::vector<std::string> paths;
        std::string joined;
        std::string resolved;  // from the current folder below
    };
    const std::string cwdW = R"(C:\work\app)";
    const std::string cwdP = "/work/app";
    // Joining treats the pieces as text: a and D:/x give a\D:\x. Resolving lets a later absolute
    // piece take over, so the same pieces give D:\x. A piece with a root but no drive, \b,
    // replaces the folders and keeps C:. From C:\work\app, two ".." reach the root, so adding x
    // gives C:\x.
    const std::vector<Case> cases = {
        {W, {"a", "b/", "../c"}, R"(a\c)", R"(C:\work\app\a\c)"},
        {W, {}, ".", R"(C:\work\app)"},
        {W, {"", ""}, ".", R"(C:\work\app)"},
        {W, {"", "a"}, "a", R"(C:\work\app\a)"},  // an empty piece adds no root
        {W, {"a", R"(\b)"}, R"(a\b)", R"(C:\b)"},  // rooted: keeps the drive
        {W, {"a", "D:/x"}, R"(a\D:\x)", R"(D:\x)"},
        {W, {"..", "..", "x"}, R"(..\..\x)", R"(C:\x)"},
        {W, {R"(\\srv\share)", "a"}, R"(\\srv\share\a)", R"(\\srv\share\a)"},
        {W, {R"(\\?\C:\data)", "f.txt"}, R"(C:\data\f.txt)", R"(C:\data\f.txt)"},
        {P, {"a", "b/", "../c"}, "a/c", "/work/app/a/c"},
        {P, {"a", "/b", "c"}, "a/b/c", "/b/c"},
        {P, {"../../../../x"}, "../../../../x", "/x"},
    };
    for (const auto& c : cases) {
        // The list is dumped as JSON so that empty pieces and the borders between pieces remain
        // visible in the message.
        const std::string label = describe(c.flavor, Json(c.paths).dump());
        EXPECT_EQ(joinPaths(c.paths, c.flavor), c.joined) << label;
        // The starting folder has to match the flavor, as C:\work\app is not absolute under POSIX
        // rules.
        EXPECT_EQ(resolvePaths(c.flavor == W ? cwdW : cwdP, c.paths, c.flavor), c.resolved) << label;
    }
}

TEST(PathRules, DirnameBasenameExtname) {
    struct Case {
        PathFlavor flavor;
        std::string path;
        std::string dirname;   // "!" for the error
        std::string basename;  // "!" for the error
        std::string extname;   // "!" for the error
    };
    // A trailing separator or "." is skipped, so /a/b/. has the name b and the parent /a. A final
    // ".." is different: a/.. has the parent a but no name. A leading dot does not begin an
    // extension, so .bashrc has none, whereas a. has an empty one, which is a success and not the
    // error. In the same way the parent of a plain name is the empty text, but a root or a bare
    // share has no parent.
    const std::vector<Case> cases = {
        {W, R"(C:\docs\report.pdf)", R"(C:\docs)", "report.pdf", "pdf"},
        {W, "C:/docs/archive.tar.gz/", R"(C:\docs)", "archive.tar.gz", "gz"},
        {W, R"(C:\a)", R"(C:\)", "a", "!"},
        {W, R"(C:\)", "!", "!", "!"},
        {W, "C:", "!", "!", "!"},
        {W, R"(\\server\share\a.txt)", R"(\\server\share\)", "a.txt", "txt"},
        {W, R"(\\server\share)", "!", "!", "!"},
        {P, "/home/u/.bashrc", "/home/u", ".bashrc", "!"},
        {P, "/home/u/a.", "/home/u", "a.", ""},
        {P, "/a/b/.", "/a", "b", "!"},
        {P, "a", "", "a", "!"},
        {P, "./a", ".", "a", "!"},
        {P, "a/..", "a", "!", "!"},
        {P, "/", "!", "!", "!"},
        {P, "", "!", "!", "!"},
    };
    // Folds a result into one text so the table can list errors beside values. An empty string
    // could not mark the error, because it is a valid parent and a valid extension here.
    auto show = [](const Result<std::string>& r) { return r ? *r : "!"; };
    for (const auto& c : cases) {
        const std::string label = describe(c.flavor, c.path);
        EXPECT_EQ(show(parentPath(c.path, c.flavor)), c.dirname) << label;
        EXPECT_EQ(show(baseName(c.path, std::nullopt, c.flavor)), c.basename) << label;
        EXPECT_EQ(show(extensionName(c.path, c.flavor)), c.extname) << label;
    }
    // The table above shows only that a call failed, so the messages are compared here.
    EXPECT_EQ(parentPath("/", P).error().message, "path does not have a parent");
    EXPECT_EQ(baseName("..", std::nullopt, P).error().message, "path does not have a basename");
    EXPECT_EQ(extensionName("a", P).error().message, "path does not have an extension");

    // The ext argument is removed only when the name ends with it.
    EXPECT_EQ(baseName(R"(C:\docs\report.pdf)", ".pdf", W).value(), "report");
    EXPECT_EQ(baseName(R"(C:\docs\report.pdf)", ".txt", W).value(), "report.pdf");
    // The suffix is compared as plain text and no dot is added: removing pdf from report.pdf
    // leaves the dot behind.
    EXPECT_EQ(baseName("/x/report.pdf", "pdf", P).value(), "report.");
}

TEST(PathRules, IsAbsolute) {
    // On Windows a path needs both a volume and a root. C:x still depends on the folder of drive C
    // and \x on the current drive, so neither is absolute, while shares and device paths are.
    // Under POSIX a leading slash decides.
    const std::vector<std::pair<TextCase, bool>> cases = {
        {{W, R"(C:\x)", ""}, true},      {{W, "C:/x", ""}, true},       {{W, "C:x", ""}, false},
        {{W, R"(\x)", ""}, false},       {{W, R"(\\srv\share)", ""}, true}, {{W, R"(\\?\C:\x)", ""}, true},
        {{W, R"(\\.\pipe\p)", ""}, true}, {{W, "x", ""}, false},         {{W, "", ""}, false},
        {{P, "/x", ""}, true},           {{P, "x/y", ""}, false},       {{P, R"(C:\x)", ""}, false},
    };
    for (const auto& [c, expected] : cases)
        EXPECT_EQ(isAbsolutePath(c.input, c.flavor), expected) << describe(c.flavor, c.input);
}

TEST(PathRules, ExtendedLengthPrefixDroppedOnlyWhenTheShortFormIsTheSameFile) {
    // The long form is read literally and the short form is not, so the prefix may go only if both
    // name the same file. For example, dropping it from \\?\C:\a\..\b would turn the path into
    // C:\b. Input that is refused comes back unchanged, as does a path that never had the prefix.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(\\?\C:\Users\me\file.txt)", R"(C:\Users\me\file.txt)"},
        {R"(\\?\C:\)", R"(C:\)"},
        {R"(\\?\C:)", R"(\\?\C:)"},                               // no root
        {R"(\\?\C:\dir\nul.txt)", R"(\\?\C:\dir\nul.txt)"},       // reserved device name
        {R"(\\?\C:\dir\com7)", R"(\\?\C:\dir\com7)"},
        {R"(\\?\C:\dir\name.)", R"(\\?\C:\dir\name.)"},           // trailing dot
        {R"(\\?\C:\dir\a:b)", R"(\\?\C:\dir\a:b)"},               // forbidden character
        {R"(\\?\C:\a\..\b)", R"(\\?\C:\a\..\b)"},                 // literal ".." in the long form
        {R"(\\?\UNC\srv\share\a)", R"(\\?\UNC\srv\share\a)"},     // shares keep their form
        {R"(\\?\C:\)" + std::string(300, 'a'), R"(\\?\C:\)" + std::string(300, 'a')},  // too long
        {R"(C:\plain)", R"(C:\plain)"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(simplifyVerbatim(input), expected) << input;
}

// ---- standard folders -------------------------------------------------------

FolderEnvironment environment(std::map<std::string, std::string> env, std::optional<std::string> userDirs) {
    FolderEnvironment out;
    // The map is captured by value, because the callback outlives this function's parameter. A
    // missing variable gives nullopt, which stays distinct from one set to an empty text.
    out.env = [env](const std::string& name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
    out.home = "/home/ana";
    out.executableDir = "/opt/pelo/bin";
    // The user-dirs file belongs in the configuration folder, so its place moves with
    // XDG_CONFIG_HOME.
    const std::string expectedFile =
        env.contains("XDG_CONFIG_HOME") ? env["XDG_CONFIG_HOME"] + "/user-dirs.dirs" : "/home/ana/.config/user-dirs.dirs";
    // Answers for that single path and reports any other as unreadable. A lookup in the wrong
    // folder would therefore show up as default folders in the results.
    out.readFile = [userDirs, expectedFile](const std::string& path) -> std::optional<std::string> {
        return path == expectedFile ? userDirs : std::nullopt;
    };
    return out;
}

TEST(StandardFolders, LinuxDefaultsWithoutAnyXdgSetting) {
    const StandardFolders f = linuxStandardFolders(environment({}, std::nullopt));
    // Kinds 13 to 16 are the folders of kinds 3, 4, 5 and 2 with the identifier added, and 17 adds
    // logs below kind 15. Data and local data are the same folder here, so 4 and 5 agree, and so
    // do 14 and 15.
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {1, "/home/ana/Music"},
        {2, "/home/ana/.cache"},
        {3, "/home/ana/.config"},
        {4, "/home/ana/.local/share"},
        {5, "/home/ana/.local/share"},
        {6, "/home/ana/Documents"},
        {7, "/home/ana/Downloads"},
        {8, "/home/ana/Pictures"},
        {9, "/home/ana/Public"},
        {10, "/home/ana/Videos"},
        {11, "/opt/pelo/bin"},
        {12, "/tmp"},
        {13, "/home/ana/.config/com.vantorel.pelo"},
        {14, "/home/ana/.local/share/com.vantorel.pelo"},
        {15, "/home/ana/.local/share/com.vantorel.pelo"},
        {16, "/home/ana/.cache/com.vantorel.pelo"},
        {17, "/home/ana/.local/share/com.vantorel.pelo/logs"},
        {18, "/home/ana/Desktop"},
        {21, "/home/ana"},
        {23, "/home/ana/Templates"},
    };
    for (const auto& [kind, expected] : cases)
        EXPECT_EQ(resolveDirectory(kind, f, "com.vantorel.pelo", P).value_or("!"), expected) << "kind " << kind;
    // At this level a number outside the list and a kind without a Linux folder give the same
    // error; the command group tells them apart before it gets here.
    for (std::uint32_t kind : {19u, 20u, 22u, 0u, 24u})
        EXPECT_EQ(resolveDirectory(kind, f, "com.vantorel.pelo", P).error().message, "unknown path") << kind;
}

TEST(StandardFolders, XdgVariablesAndUserDirsFile) {
    // Each line tries one form: $HOME followed by a path, an absolute path, $HOME alone, a
    // relative path, escaped quotes, and a missing closing quote. The last two kinds of broken
    // entry, relative and unterminated, must not be taken over.
    const std::string userDirs =
        "# written by xdg-user-dirs-update\n"
        "XDG_MUSIC_DIR=\"$HOME/Música\"\n"
        "XDG_DOWNLOAD_DIR=\"/data/downloads\"\n"
        "XDG_DESKTOP_DIR=\"$HOME\"\n"
        "XDG_VIDEOS_DIR=\"relative/ignored\"\n"
        "XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n"
        "XDG_TEMPLATES_DIR=\"$HOME/unterminated\n";
    const StandardFolders f = linuxStandardFolders(environment(
        {{"XDG_CONFIG_HOME", "/cfg"}, {"XDG_CACHE_HOME", "relative/cache"}, {"XDG_DATA_HOME", "/d"}, {"TMPDIR", "/run/t"}},
        userDirs));
    EXPECT_EQ(f.config, "/cfg");
    EXPECT_EQ(f.cache, "/home/ana/.cache");  // a relative XDG value is ignored
    EXPECT_EQ(f.data, "/d");
    EXPECT_EQ(f.temp, "/run/t");
    EXPECT_EQ(f.audio, "/home/ana/Música");
    EXPECT_EQ(f.download, "/data/downloads");
    EXPECT_EQ(f.desktop, "/home/ana");
    // The relative entry in the file is ignored, so the default below the home folder applies.
    EXPECT_EQ(f.video, "/home/ana/Videos");
    EXPECT_EQ(f.picture, "/home/ana/My \"Pics\"");
    // The line without its closing quote counts as no setting, and the default stays.
    EXPECT_EQ(f.templates, "/home/ana/Templates");
    // The file says nothing about documents, so a file that exists does not switch off the
    // defaults for other folders.
    EXPECT_EQ(f.document, "/home/ana/Documents");
}

TEST(StandardFolders, WithoutAHomeOnlyAbsoluteSettingsAreKnown) {
    FolderEnvironment env = environment({{"XDG_DATA_HOME", "/d"}}, std::nullopt);
    // Every default is built below the home folder, so without one only the absolute XDG_DATA_HOME
    // remains and logs become /d/id/logs. Cache and configuration must be unknown, not paths that
    // start at the root.
    env.home.reset();
    const StandardFolders f = linuxStandardFolders(env);
    EXPECT_EQ(resolveDirectory(17, f, "id", P).value_or("!"), "/d/id/logs");
    for (std::uint32_t kind : {1u, 2u, 3u, 21u})
        EXPECT_EQ(resolveDirectory(kind, f, "id", P).error().message, "unknown path") << kind;
}

TEST(StandardFolders, WindowsFoldersTakeTheIdentifierWithBackslashes) {
    StandardFolders f;
    // Logs need just the local data folder, so the other fields can stay unset.
    f.localData = R"(C:\Users\ana\AppData\Local)";
    EXPECT_EQ(resolveDirectory(17, f, "com.vantorel.pelo", W).value(),
              R"(C:\Users\ana\AppData\Local\com.vantorel.pelo\logs)");
}

}  // namespace
}  // namespace pelo::commands
