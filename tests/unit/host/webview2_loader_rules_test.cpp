/*
 * Checks the rules that decide which WebView2 runtime is loaded and how: overrides from variables
 * and policies, channel order, versions, the client DLL's path, the user data folder and the
 * single retry of a failed creation. The rules reach their surroundings through callbacks, which
 * here answer from maps and sets, so neither the registry nor the disk is read. Overrides are the
 * link between the steps: readOverrides fills them, or a helper sets one field by hand, and the
 * other functions take them or their fields.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include "host/webview2/webview2_loader_rules.hpp"

namespace pelo::host::webview2 {
namespace {

using Env = std::map<std::string, std::string, std::less<>>;
// (hive, policy, value name) -> value
using Policies = std::map<std::tuple<PolicyHive, std::string, std::string>, std::string>;

// Builds the lookups readOverrides asks for values. The lambdas hold copies of both maps, so the
// result stays usable after the caller's maps, often temporaries, are gone.
OverrideSources sourcesOf(const Env& env, const Policies& policies, std::optional<std::string> aumid = std::nullopt) {
    OverrideSources out;
    out.env = [env](std::string_view name) -> std::optional<std::string> {
        // The transparent std::less<> of Env lets find take the string_view without building a
        // string first.
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
    out.policy = [policies](PolicyHive hive, std::string_view policy,
                            std::string_view value) -> std::optional<std::string> {
        // The tuple key owns its strings, so the views are copied for the lookup.
        auto it = policies.find({hive, std::string(policy), std::string(value)});
        if (it == policies.end()) return std::nullopt;
        return it->second;
    };
    out.appUserModelId = std::move(aumid);
    // Policy rows must use this exact name to apply to the program under test.
    out.exeName = "VantorelPelo.exe";
    return out;
}

constexpr auto HKLM = PolicyHive::LocalMachine;
constexpr auto HKCU = PolicyHive::CurrentUser;

// A variable that is not empty comes first, then the machine policy, then the user policy. Within
// a hive the value named after the app model id is tried first, then the one named after the
// executable, then *.
TEST(UnitWebView2Loader, OverridesTakeTheVariableThenThePolicyByItsValueNames) {
    struct Case {
        const char* what;
        Env env;
        Policies policies;
        std::optional<std::string> aumid;
        std::optional<std::string> browserFolder;
        std::optional<std::string> userDataFolder;
    };
    // The hive outranks the exactness of the name: a machine value for * beats a user value for
    // VantorelPelo.exe. Each setting is looked up by itself, so in the app model id row the data
    // folder comes from the id, while the browser folder, which has no value under the id, comes
    // from the file name. For the user data folder * is not accepted in either hive.
    const Case cases[] = {
        {"nothing set", {}, {}, std::nullopt, std::nullopt, std::nullopt},
        {"variables",
         {{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "C:\\fixed"}, {"WEBVIEW2_USER_DATA_FOLDER", "D:\\data"}},
         {{{HKLM, "BrowserExecutableFolder", "*"}, "C:\\policy"}},
         std::nullopt,
         "C:\\fixed",
         "D:\\data"},
        {"an empty variable counts as unset",
         {{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", ""}},
         {{{HKCU, "BrowserExecutableFolder", "VantorelPelo.exe"}, "C:\\policy"}},
         std::nullopt,
         "C:\\policy",
         std::nullopt},
        {"machine policy before user policy",
         {},
         {{{HKCU, "BrowserExecutableFolder", "VantorelPelo.exe"}, "C:\\user"},
          {{HKLM, "BrowserExecutableFolder", "*"}, "C:\\machine"}},
         std::nullopt,
         "C:\\machine",
         std::nullopt},
        {"the app model id before the file name before *",
         {},
         {{{HKLM, "UserDataFolder", "Vantorel.Pelo"}, "C:\\by-id"},
          {{HKLM, "UserDataFolder", "VantorelPelo.exe"}, "C:\\by-name"},
          {{HKLM, "BrowserExecutableFolder", "VantorelPelo.exe"}, "C:\\by-name"},
          {{HKLM, "BrowserExecutableFolder", "*"}, "C:\\any"}},
         "Vantorel.Pelo",
         "C:\\by-name",
         "C:\\by-id"},
        {"* never names a user data folder",
         {},
         {{{HKLM, "UserDataFolder", "*"}, "C:\\any"}, {{HKCU, "UserDataFolder", "*"}, "C:\\any"}},
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"another program's value does not apply",
         {},
         {{{HKLM, "BrowserExecutableFolder", "Other.exe"}, "C:\\other"}},
         std::nullopt,
         std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Overrides got = readOverrides(sourcesOf(c.env, c.policies, c.aumid));
        EXPECT_EQ(got.browserFolder, c.browserFolder);
        EXPECT_EQ(got.userDataFolder, c.userDataFolder);
    }
}

// Selection and direction are separate: the list says which channels take part, the search kind
// says from which end they are tried.
TEST(UnitWebView2Loader, ChannelSearchFollowsKindPreferenceAndSelection) {
    using enum Channel;
    struct Case {
        const char* what;
        Env env;
        Policies policies;
        std::vector<Channel> order;
    };
    // The order of the numbers in a selection does not matter: "2, 0" gives Stable, then Dev, and
    // with search kind 1 "1,3" gives Canary, then Beta. A list that cannot be read is dropped as a
    // whole, so "0,,1" searches the full set and not just the two channels it names.
    const Case cases[] = {
        {"default: most stable first", {}, {}, {Stable, Beta, Dev, Canary, Internal}},
        {"search kind 1", {{"WEBVIEW2_CHANNEL_SEARCH_KIND", "1"}}, {}, {Internal, Canary, Dev, Beta, Stable}},
        {"search kind 0", {{"WEBVIEW2_CHANNEL_SEARCH_KIND", "0"}}, {}, {Stable, Beta, Dev, Canary, Internal}},
        {"older preference name", {{"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", "1"}}, {}, {Internal, Canary, Dev, Beta, Stable}},
        {"search kind by policy", {}, {{{HKCU, "ChannelSearchKind", "*"}, "1"}}, {Internal, Canary, Dev, Beta, Stable}},
        {"older preference name by machine policy",
         {},
         {{{HKLM, "ReleaseChannelPreference", "VantorelPelo.exe"}, "1"}},
         {Internal, Canary, Dev, Beta, Stable}},
        {"older preference name by user policy for any program",
         {},
         {{{HKCU, "ReleaseChannelPreference", "*"}, "1"}},
         {Internal, Canary, Dev, Beta, Stable}},
        {"selected channels", {{"WEBVIEW2_RELEASE_CHANNELS", "2, 0"}}, {}, {Stable, Dev}},
        {"selected and reversed",
         {{"WEBVIEW2_RELEASE_CHANNELS", "1,3"}, {"WEBVIEW2_CHANNEL_SEARCH_KIND", "1"}},
         {},
         {Canary, Beta}},
        {"an unreadable selection is ignored", {{"WEBVIEW2_RELEASE_CHANNELS", "4"}}, {}, {Stable, Beta, Dev, Canary, Internal}},
        {"so is a list with a gap", {{"WEBVIEW2_RELEASE_CHANNELS", "0,,1"}}, {}, {Stable, Beta, Dev, Canary, Internal}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No app model id is given here, so policies can match by the executable's name or by *
        // alone.
        const Overrides o = readOverrides(sourcesOf(c.env, c.policies));
        EXPECT_EQ(channelSearchOrder(o.leastStableFirst, o.releaseChannels), c.order);
    }
}

// One space joins the two parts, and none is added when either side is missing, so "" and "--c"
// give "--c" without a leading blank.
TEST(UnitWebView2Loader, AdditionalArgumentsAreAppendedToTheOptions) {
    const Overrides none = readOverrides(sourcesOf({}, {}));
    EXPECT_EQ(combineArguments("--a --b", none.additionalArguments), "--a --b");
    const Overrides extra = readOverrides(sourcesOf({{"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "--c"}}, {}));
    EXPECT_EQ(combineArguments("--a --b", extra.additionalArguments), "--a --b --c");
    EXPECT_EQ(combineArguments("", extra.additionalArguments), "--c");
}

TEST(UnitWebView2Loader, VersionsParseUpToFourNumbers) {
    struct Case {
        std::string_view text;
        std::optional<Version> version;
    };
    // Numbers left out count as zero, so "86.0.616" equals 86.0.616.0. Text around the numbers, an
    // empty part or a fifth number makes the whole text unreadable, and a number that is too large
    // is refused rather than wrapped round.
    const Case cases[] = {
        {"120.0.2210.91", Version{120, 0, 2210, 91}},
        {"86.0.616", Version{86, 0, 616, 0}},
        {"7", Version{7, 0, 0, 0}},
        {"", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1..2", std::nullopt},
        {"1.2.", std::nullopt},
        {"v1.2", std::nullopt},
        {"1.2 beta", std::nullopt},
        {"99999999999.1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseVersion(c.text), c.version);
    }
}

// Runtimes recorded per (hive, channel) and the files that exist.
struct Installed {
    std::map<std::pair<PolicyHive, std::string>, std::string> folders;
    std::set<std::string> files;
    std::map<std::string, std::string> productVersions;

    // The callbacks keep a pointer to this object, so it must outlive the sources it returns. They
    // also see later changes to the maps.
    RuntimeSources sources() const {
        RuntimeSources out;
        out.installFolder = [this](PolicyHive hive, std::string_view guid) -> std::optional<std::string> {
            auto it = folders.find({hive, std::string(guid)});
            if (it == folders.end()) return std::nullopt;
            return it->second;
        };
        // Paths are compared as exact text, unlike on Windows, so a wrongly joined path or a
        // doubled backslash shows up as a missing file.
        out.fileExists = [this](const std::string& path) { return files.contains(path); };
        out.productVersion = [this](const std::string& path) -> std::optional<std::string> {
            auto it = productVersions.find(path);
            if (it == productVersions.end()) return std::nullopt;
            return it->second;
        };
        // Relative browser folders are resolved against this one, as "runtime" to C:\app\runtime.
        out.exeFolder = "C:\\app";
        return out;
    }
};

// Like the two helpers below, changes one field and leaves the others at their defaults, so a row
// shows the effect of that field alone.
Overrides leastStableFirst() {
    Overrides o;
    o.leastStableFirst = true;
    return o;
}
// The argument is a bit mask such as kBetaBit, not a channel number as in the variable's list.
Overrides onlyChannels(unsigned bits) {
    Overrides o;
    o.releaseChannels = bits;
    return o;
}
Overrides browserFolder(std::string folder) {
    Overrides o;
    o.browserFolder = std::move(folder);
    return o;
}

// Installed runtimes are looked up by the channel's GUID, so the rows use it as their key.
const std::string kStable(channelGuid(Channel::Stable));
const std::string kBeta(channelGuid(Channel::Beta));
const std::string kRt = "C:\\rt\\";
// The path is the x64 one, so tests that use it rely on sources() leaving the architecture at a
// value that means x64.
std::string dll(const std::string& folder) { return folder + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"; }

// Channels form the outer order and hives the inner one. A candidate is passed over, and the
// search goes on, when its client DLL is missing, its folder name is no version or that version is
// too old. The error comes when no candidate is left.
TEST(UnitWebView2Loader, ChoosesTheFirstUsableInstalledRuntime) {
    struct Case {
        const char* what;
        Installed installed;
        Overrides overrides;
        std::expected<std::pair<std::string, std::string>, std::int32_t> want;  // folder, version
    };
    // The last part of each folder is its version. Version 85.0.9999.0 lies below the oldest one
    // accepted, however large its third number is.
    const std::string userStable = kRt + "user\\120.0.2210.91", machineStable = kRt + "machine\\121.0.1.0";
    const std::string beta = kRt + "beta\\122.0.5.0", old = kRt + "old\\85.0.9999.0";
    const Case cases[] = {
        {"nothing recorded", {}, {}, std::unexpected(kErrorFileNotFound)},
        {"per machine before per user",
         {{{{HKCU, kStable}, userStable}, {{HKLM, kStable}, machineStable}}, {dll(userStable), dll(machineStable)}, {}},
         {},
         std::pair{machineStable, std::string("121.0.1.0")}},
        {"a recorded folder without the client DLL is passed over",
         {{{{HKCU, kStable}, userStable}, {{HKLM, kStable}, machineStable}}, {dll(userStable)}, {}},
         {},
         std::pair{userStable, std::string("120.0.2210.91")}},
        {"too old a runtime is passed over",
         {{{{HKCU, kStable}, old}, {{HKLM, kBeta}, beta}}, {dll(old), dll(beta)}, {}},
         {},
         std::pair{beta, std::string("122.0.5.0 beta")}},
        {"a folder whose name is no version is passed over",
         {{{{HKCU, kStable}, kRt + "latest"}}, {dll(kRt + "latest")}, {}},
         {},
         std::unexpected(kErrorFileNotFound)},
        {"stable before beta",
         {{{{HKLM, kStable}, machineStable}, {{HKCU, kBeta}, beta}}, {dll(machineStable), dll(beta)}, {}},
         {},
         std::pair{machineStable, std::string("121.0.1.0")}},
        {"least stable first",
         {{{{HKLM, kStable}, machineStable}, {{HKCU, kBeta}, beta}}, {dll(machineStable), dll(beta)}, {}},
         leastStableFirst(),
         std::pair{beta, std::string("122.0.5.0 beta")}},
        {"only the selected channels",
         {{{{HKLM, kStable}, machineStable}}, {dll(machineStable)}, {}},
         onlyChannels(kBetaBit),
         std::unexpected(kErrorFileNotFound)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = chooseRuntime(c.overrides, std::nullopt, c.installed.sources());
        // An ASSERT, because the lines below read either the error or the value of both sides,
        // which is valid only if the two agree.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got) {
            EXPECT_EQ(got.error(), c.want.error());
            continue;
        }
        EXPECT_EQ(got->kind, RuntimeKind::Installed);
        EXPECT_EQ(got->folder, c.want->first);
        // The DLL path must belong to the chosen folder, not to another candidate that was looked
        // at on the way.
        EXPECT_EQ(got->clientDll, dll(c.want->first));
        EXPECT_EQ(got->version, c.want->second);
    }
}

// A folder named by an override or by the app turns off the search for installed runtimes. The
// override wins over the passed folder, and the result keeps the folder's spelling, including a
// trailing backslash.
TEST(UnitWebView2Loader, AFixedVersionFolderIsUsedAsGiven) {
    Installed installed;
    // This usable runtime is recorded on purpose: the row for D:\empty must still fail and not
    // fall back to it.
    installed.folders = {{{HKLM, kStable}, kRt + "121.0.1.0"}};
    installed.files = {dll(kRt + "121.0.1.0"), dll("C:\\app\\runtime"), dll("D:\\fixed")};
    installed.productVersions = {{dll("D:\\fixed"), "119.0.1.2"}};
    struct Case {
        const char* what;
        std::optional<std::string> passed;
        Overrides overrides;
        std::expected<std::string, std::int32_t> folder;
    };
    // With the override "D:\fixed\" the DLL is still found, so the join adds no second backslash.
    // The Edge folders have no DLL among the files and yet give kErrorNotSupported, so the check
    // for them comes before the one for the DLL. It ignores case, as "edge" and "Edge" show.
    const Case cases[] = {
        {"absolute", "D:\\fixed", {}, "D:\\fixed"},
        {"relative to the executable", "runtime", {}, "C:\\app\\runtime"},
        {"the override replaces what was passed", "D:\\fixed", browserFolder("runtime"), "C:\\app\\runtime"},
        {"the override alone", std::nullopt, browserFolder("D:\\fixed\\"), "D:\\fixed\\"},
        {"no client DLL there", "D:\\empty", {}, std::unexpected(kErrorFileNotFound)},
        {"the Edge browser's own folder",
         "C:\\Program Files (x86)\\Microsoft\\edge\\Application\\120.0.1.0",
         {},
         std::unexpected(kErrorNotSupported)},
        {"the Edge browser's folder itself", "C:\\Microsoft\\Edge\\Application", {}, std::unexpected(kErrorNotSupported)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = chooseRuntime(c.overrides, c.passed, installed.sources());
        ASSERT_EQ(got.has_value(), c.folder.has_value());
        if (!got) {
            EXPECT_EQ(got.error(), c.folder.error());
            continue;
        }
        EXPECT_EQ(got->kind, RuntimeKind::FixedVersion);
        EXPECT_EQ(got->folder, *c.folder);
    }
    // The folder name "fixed" holds no version, so the version is the product version of the
    // client DLL.
    EXPECT_EQ(chooseRuntime({}, "D:\\fixed", installed.sources())->version, "119.0.1.2");
}

TEST(UnitWebView2Loader, TheClientDllIsTheOneOfTheBuildsArchitecture) {
    struct Case {
        Architecture architecture;
        std::string_view folder;  // below EBWebView
    };
    const Case cases[] = {{Architecture::X64, "x64"}, {Architecture::X86, "x86"}, {Architecture::Arm64, "arm64"}};
    const std::string installed = kRt + "121.0.1.0", fixed = "D:\\fixed";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Builds the expected path by hand rather than with clientDllPath, so that a mistake there
        // cannot hide in both sides.
        auto dllOf = [&](const std::string& folder) {
            return folder + "\\EBWebView\\" + std::string(c.folder) + "\\EmbeddedBrowserWebView.dll";
        };
        EXPECT_EQ(clientDllPath(installed, c.architecture), dllOf(installed));
        // Only this architecture's DLL is there: the runtime is found by it.
        Installed machine;
        machine.folders = {{{HKLM, kStable}, installed}};
        machine.files = {dllOf(installed), dllOf(fixed)};
        // These sources point into machine, which is declared in the same loop pass and so lives
        // long enough.
        RuntimeSources sources = machine.sources();
        sources.architecture = c.architecture;
        const auto got = chooseRuntime({}, std::nullopt, sources);
        // The stand-by text turns a miss into a readable mismatch instead of a read through an
        // empty result.
        EXPECT_EQ(got ? got->clientDll : "(none found)", dllOf(installed));
        const auto fixedGot = chooseRuntime({}, fixed, sources);
        EXPECT_EQ(fixedGot ? fixedGot->clientDll : "(none found)", dllOf(fixed));
    }
}

// The override is chosen over the app's folder first, and what remains is made absolute against
// the executable's folder.
TEST(UnitWebView2Loader, RelativeUserDataFoldersAreBelowTheExecutable) {
    struct Case {
        const char* what;
        Env env;
        Policies policies;
        std::string fromApp;
        std::string want;
    };
    // Paths are joined as text and not tidied: ".." and forward slashes stay as written. An empty
    // folder must stay empty, since joining it would give the executable's own folder instead of
    // the default.
    const Case cases[] = {
        {"the app's relative folder", {}, {}, "data", "C:\\app\\data"},
        {"the app's folder above the executable's", {}, {}, "..\\data", "C:\\app\\..\\data"},
        {"a relative override variable",
         {{"WEBVIEW2_USER_DATA_FOLDER", "profile"}},
         {},
         "D:\\data",
         "C:\\app\\profile"},
        {"a relative policy value",
         {},
         {{{HKCU, "UserDataFolder", "VantorelPelo.exe"}, "cache/web"}},
         "",
         "C:\\app\\cache/web"},
        {"an absolute folder is kept", {}, {}, "D:\\data", "D:\\data"},
        {"no folder leaves the runtime's default", {}, {}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Overrides overrides = readOverrides(sourcesOf(c.env, c.policies));
        EXPECT_EQ(userDataFolderFor(overrides, c.fromApp, "C:\\app"), c.want);
    }
}

// CreationRetry runs the given function in start() and once more when completed() is told of a
// failure. An empty result of completed() means that the second attempt is under way; a value is
// final and goes to the caller.
TEST(UnitWebView2Loader, AFailedCreationIsTriedOnceMore) {
    // Failure codes have their top bit set, so the cast makes them negative and a check for less
    // than zero finds them.
    constexpr std::int32_t ok = 0, failed = static_cast<std::int32_t>(0x80004005),
                           denied = static_cast<std::int32_t>(0x80070005),
                           noMemory = static_cast<std::int32_t>(0x8007000E);
    struct Case {
        const char* what;
        std::vector<std::int32_t> starts;       // what each attempt returns at once
        std::vector<std::int32_t> completions;  // what the started creations complete with
        std::int32_t passedOn;
        int attempts;
    };
    // In the fourth row start() returns ok, the completion with failed triggers the second
    // attempt, and that returns noMemory at once. No completion will follow, so noMemory itself is
    // passed on, not the earlier failure.
    const Case cases[] = {
        {"created at once", {ok}, {ok}, ok, 1},
        {"created by the retry", {ok, ok}, {failed, ok}, ok, 2},
        {"the retry's failure is passed on", {ok, ok}, {failed, denied}, denied, 2},
        {"a retry that cannot start passes on why", {ok, noMemory}, {failed}, noMemory, 2},
        {"a first start that fails is not retried", {noMemory}, {}, noMemory, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t attempts = 0;
        // A call beyond the scripted starts answers failed instead of reading past the end of the
        // vector.
        CreationRetry retry([&] { return attempts < c.starts.size() ? c.starts[attempts++] : failed; });
        std::optional<std::int32_t> passedOn;
        const std::int32_t started = retry.start();
        // A start that fails at once has no completion to wait for, so its code is already the
        // final result.
        if (started < 0) passedOn = started;
        std::size_t fed = 0;
        while (!passedOn && fed < c.completions.size()) passedOn = retry.completed(c.completions[fed++]);
        EXPECT_EQ(passedOn, c.passedOn);
        // Every scripted completion must have been used, so a result handed over too early fails
        // here even if its code is right.
        EXPECT_EQ(fed, c.completions.size());
        EXPECT_EQ(attempts, static_cast<std::size_t>(c.attempts));
    }
}

}  // namespace
}  // namespace pelo::host::webview2
