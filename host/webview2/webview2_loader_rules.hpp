#pragma once
// The rules by which the Windows host finds and starts the WebView2 runtime
// without a loader DLL of Microsoft's: which overrides apply (environment
// variables first, then the policy values of the registry), in which order
// the release channels are searched, which installed runtime is taken, where
// its client DLL lives, and how failures read. Pure: every outside fact comes
// in through a lookup function, so the rules run and are tested anywhere.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace pelo::host::webview2 {

// ---- versions ----------------------------------------------------------------------

// Up to four dot-separated decimal numbers ("120.0.2210.91"); missing
// trailing parts count as 0. Anything else is not a version.
using Version = std::array<std::uint32_t, 4>;
std::optional<Version> parseVersion(std::string_view text);

// The oldest runtime the host accepts.
inline constexpr Version kMinimumVersion{86, 0, 616, 0};

// ---- release channels --------------------------------------------------------------

enum class Channel { Stable, Beta, Dev, Canary, Internal };

// The channel's client id under EdgeUpdate ("{F3017226-...}").
std::string_view channelGuid(Channel channel);
// What follows the version for this channel ("" for stable, " beta", ...).
std::string_view channelSuffix(Channel channel);

// Bits of the release-channel selection, as the runtime numbers them.
enum ChannelBits : unsigned { kStableBit = 1, kBetaBit = 2, kDevBit = 4, kCanaryBit = 8 };

// The channels searched, most stable first unless `leastStableFirst`;
// `selected` (ChannelBits, 0 = all) keeps only those named. The internal
// channel is searched after canary when no selection is made.
std::vector<Channel> channelSearchOrder(bool leastStableFirst, unsigned selected);

// WEBVIEW2_RELEASE_CHANNELS / the ReleaseChannels policy: a comma-separated
// list of channel numbers (0 stable, 1 beta, 2 dev, 3 canary), blanks
// allowed around them. nullopt for anything else (the selection is then
// ignored).
std::optional<unsigned> parseReleaseChannels(std::string_view text);

// ---- overrides ---------------------------------------------------------------------

enum class PolicyHive { LocalMachine, CurrentUser };

// Where override values come from. `env` reads the process environment;
// `policy` reads the value named `valueName` under
// <hive>\Software\Policies\Microsoft\Edge\WebView2\<policy>.
struct OverrideSources {
    std::function<std::optional<std::string>(std::string_view name)> env;
    std::function<std::optional<std::string>(PolicyHive hive, std::string_view policy, std::string_view valueName)>
        policy;
    std::optional<std::string> appUserModelId;  // the process's, when it has one
    std::string exeName;                        // "VantorelPelo.exe"
};

struct Overrides {
    std::optional<std::string> browserFolder;      // fixed-version runtime folder
    std::optional<std::string> userDataFolder;
    std::optional<std::string> additionalArguments;  // appended to the options' text
    bool leastStableFirst = false;
    unsigned releaseChannels = 0;  // ChannelBits; 0 = all
};

// The override values the loader applies. For each setting the environment
// variable wins; without it the policy value: HKLM before HKCU, and in each
// the value named by the AppUserModelID, else by the executable's file name,
// else "*" (never "*" for the user data folder). Empty values count as unset.
// The search is reversed by WEBVIEW2_CHANNEL_SEARCH_KIND=1 (policy
// ChannelSearchKind) or the older WEBVIEW2_RELEASE_CHANNEL_PREFERENCE=1
// (policy ReleaseChannelPreference).
Overrides readOverrides(const OverrideSources& sources);

// The options' browser arguments with the override appended.
std::string combineArguments(std::string_view fromOptions, const std::optional<std::string>& extra);

// ---- paths -------------------------------------------------------------------------

// A folder as the runtime reads it: an absolute one as it is, a relative one
// below the executable's folder (never the current directory).
std::string besideExecutable(std::string_view folder, std::string_view exeFolder);

// The user data folder handed to the runtime: the override when there is
// one, else the app's own (`fromApp`); relative ones below the executable's
// folder. "" leaves the choice to the runtime.
std::string userDataFolderFor(const Overrides& overrides, std::string_view fromApp, std::string_view exeFolder);

// ---- choosing the runtime ----------------------------------------------------------

enum class RuntimeKind : int { Installed = 0, FixedVersion = 1 };

// The processor architectures the runtime ships a client DLL for.
enum class Architecture { X64, X86, Arm64 };

// The architecture this program is built for: its client DLL must match.
// Machines of other kinds run no Windows runtime; x64 stands for them so that
// the rules still build there.
#if defined(__aarch64__) || defined(_M_ARM64)
inline constexpr Architecture kBuildArchitecture = Architecture::Arm64;
#elif defined(__i386__) || defined(_M_IX86)
inline constexpr Architecture kBuildArchitecture = Architecture::X86;
#else
inline constexpr Architecture kBuildArchitecture = Architecture::X64;
#endif

struct RuntimeChoice {
    RuntimeKind kind = RuntimeKind::Installed;
    std::string folder;     // the versioned runtime folder
    std::string clientDll;  // folder\EBWebView\<architecture>\EmbeddedBrowserWebView.dll
    std::string version;    // "120.0.2210.91", with the channel's suffix
    Channel channel = Channel::Stable;
};

// Where the installed runtimes are recorded: the EBWebView value under
// Software\Microsoft\EdgeUpdate\ClientState\<channel guid> of one hive.
struct RuntimeSources {
    std::function<std::optional<std::string>(PolicyHive hive, std::string_view channelGuid)> installFolder;
    std::function<bool(const std::string& path)> fileExists;
    // Only for a fixed-version runtime: the client DLL's product version.
    std::function<std::optional<std::string>(const std::string& dllPath)> productVersion;
    std::string exeFolder;  // for relative fixed-version folders
    Architecture architecture = kBuildArchitecture;  // whose client DLL is looked for
};

// HRESULTs the rules report (their values as Windows defines them).
inline constexpr std::int32_t kErrorFileNotFound = static_cast<std::int32_t>(0x80070002);  // no runtime
inline constexpr std::int32_t kErrorNotSupported = static_cast<std::int32_t>(0x80070032);  // Edge browser folder

// The client DLL for `architecture` below a runtime folder.
std::string clientDllPath(std::string_view runtimeFolder, Architecture architecture = kBuildArchitecture);

// The runtime to start: a fixed-version one when `browserFolder` is given
// (absolute, or relative to the executable's folder; a folder of the Edge
// browser itself is refused with kErrorNotSupported), else the first channel
// of the search order whose recorded folder (per machine before per user)
// ends in a version no older than kMinimumVersion and holds the client DLL.
// Nothing found: kErrorFileNotFound.
std::expected<RuntimeChoice, std::int32_t> chooseRuntime(const Overrides& overrides,
                                                         const std::optional<std::string>& browserFolder,
                                                         const RuntimeSources& sources);

// ---- creating the environment ------------------------------------------------------

// Environment creation with the loader's one retry: a creation that
// completes with a failure is started once more before the failure is passed
// on. `attempt` starts one creation and returns at once with its HRESULT;
// the creation's completion arrives later and is handed to completed().
class CreationRetry {
public:
    explicit CreationRetry(std::function<std::int32_t()> attempt) : attempt_(std::move(attempt)) {}

    // Starts the first creation; its immediate result (a failure here means
    // no completion follows).
    std::int32_t start();

    // A creation completed with `result`. Returns what to pass on to the
    // app's handler, or nullopt when a retry was started in its place (its
    // completion comes later). A retry that fails to start passes on that
    // failure.
    std::optional<std::int32_t> completed(std::int32_t result);

private:
    std::function<std::int32_t()> attempt_;
    int retriesLeft_ = 1;
};

// ---- failure texts -----------------------------------------------------------------

// "failed to create webview: WebView2 error: <system text>"
std::string runtimeFailure(std::string_view systemText);

}  // namespace pelo::host::webview2
