/*
 * Decides which WebView2 runtime to load and with which settings, reaching the system only through
 * the callbacks in OverrideSources and RuntimeSources. readOverrides() merges environment
 * variables and policies into one Overrides value, which chooseRuntime() and userDataFolderFor()
 * then apply over what the application passed. chooseRuntime() either takes a fixed folder or
 * walks the channels in order until an installed runtime passes its checks. CreationRetry is
 * separate: it repeats a failed creation a limited number of times.
 */
#include "host/webview2/webview2_loader_rules.hpp"

#include <algorithm>
#include <charconv>

namespace pelo::host::webview2 {

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
    return out;
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// An empty value counts as unset, so the caller moves on to its next source instead of stopping at
// a blank one.
std::optional<std::string> nonEmpty(std::optional<std::string> value) {
    if (value && value->empty()) return std::nullopt;
    return value;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// "C:\..." or "\\server\..." (or a rooted "\...").
bool isAbsolute(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') return true;
    return !path.empty() && isSeparator(path.front());
}

// Trailing separators are stripped first, so "C:\app\" and "C:\app" both give "C:\app\leaf".
std::string joinPath(std::string_view folder, std::string_view leaf) {
    std::string out(folder);
    while (!out.empty() && isSeparator(out.back())) out.pop_back();
    out += '\\';
    out += leaf;
    return out;
}

// The last component of a folder path.
std::string_view lastComponent(std::string_view path) {
    while (!path.empty() && isSeparator(path.back())) path.remove_suffix(1);
    const auto at = path.find_last_of("\\/");
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

struct ChannelFacts {
    Channel channel;
    std::string_view guid;
    std::string_view suffix;
    unsigned bit;
};

// facts() indexes this table by the enumerator's value, so the rows must stay in the order of
// Channel. The same order is the default search order. A bit of 0 means that no selection mask can
// pick that channel.
constexpr ChannelFacts kChannels[] = {
    {Channel::Stable, "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", "", kStableBit},
    {Channel::Beta, "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}", " beta", kBetaBit},
    {Channel::Dev, "{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}", " dev", kDevBit},
    {Channel::Canary, "{65C35B14-6C1D-4122-AC46-7148CC9D6497}", " canary", kCanaryBit},
    {Channel::Internal, "{BE59E8FD-089A-411B-A3B0-051D9E417818}", " internal", 0},
};

const ChannelFacts& facts(Channel channel) { return kChannels[static_cast<int>(channel)]; }

}  // namespace

// Missing trailing parts stay zero, so "120.0" is accepted, but an empty part, a non-digit or one
// part too many gives nullopt. At most nine digits per part keeps each number within 32 bits,
// which is why the result of from_chars needs no check.
std::optional<Version> parseVersion(std::string_view text) {
    Version out{};
    std::size_t part = 0;
    while (true) {
        if (part == out.size()) return std::nullopt;
        const auto dot = text.find('.');
        const std::string_view piece = text.substr(0, dot);
        if (piece.empty() || piece.size() > 9 ||
            !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        std::from_chars(piece.data(), piece.data() + piece.size(), out[part]);
        ++part;
        if (dot == std::string_view::npos) return out;
        text.remove_prefix(dot + 1);
    }
}

std::string_view channelGuid(Channel channel) { return facts(channel).guid; }
std::string_view channelSuffix(Channel channel) { return facts(channel).suffix; }

std::vector<Channel> channelSearchOrder(bool leastStableFirst, unsigned selected) {
    std::vector<Channel> order;
    for (const auto& channel : kChannels) {
        // An empty mask means no restriction and lets every channel through, including the one
        // whose bit is 0.
        if (selected == 0 || (channel.bit & selected)) order.push_back(channel.channel);
    }
    if (leastStableFirst) std::reverse(order.begin(), order.end());
    return order;
}

// Each item sets the bit of its number: "0, 2" gives 1 + 4 = 5. One bad or empty item rejects the
// whole list.
std::optional<unsigned> parseReleaseChannels(std::string_view text) {
    unsigned bits = 0;
    while (true) {
        const auto comma = text.find(',');
        const std::string_view item = trimBlanks(text.substr(0, comma));
        if (item.size() != 1 || item[0] < '0' || item[0] > '3') return std::nullopt;
        bits |= 1u << (item[0] - '0');
        if (comma == std::string_view::npos) return bits;
        text.remove_prefix(comma + 1);
    }
}

Overrides readOverrides(const OverrideSources& sources) {
    auto env = [&](std::string_view name) -> std::optional<std::string> {
        return sources.env ? nonEmpty(sources.env(name)) : std::nullopt;
    };
    // The machine's policies are asked before the user's. Within each hive the most specific value
    // name wins: the application's model id, then the executable's name, then "*" where it is
    // allowed.
    auto policy = [&](std::string_view name, bool starAllowed) -> std::optional<std::string> {
        if (!sources.policy) return std::nullopt;
        std::vector<std::string> valueNames;
        if (sources.appUserModelId && !sources.appUserModelId->empty()) valueNames.push_back(*sources.appUserModelId);
        if (!sources.exeName.empty()) valueNames.push_back(sources.exeName);
        if (starAllowed) valueNames.push_back("*");
        for (PolicyHive hive : {PolicyHive::LocalMachine, PolicyHive::CurrentUser}) {
            for (const auto& valueName : valueNames) {
                if (auto value = nonEmpty(sources.policy(hive, name, valueName))) return value;
            }
        }
        return std::nullopt;
    };
    auto setting = [&](std::string_view variable, std::string_view policyName, bool starAllowed) {
        // The environment variable wins over both policy hives.
        if (auto value = env(variable)) return value;
        return policy(policyName, starAllowed);
    };

    Overrides out;
    out.browserFolder = setting("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "BrowserExecutableFolder", true);
    // A "*" policy is not accepted here, so one value cannot send every application to the same
    // data folder.
    out.userDataFolder = setting("WEBVIEW2_USER_DATA_FOLDER", "UserDataFolder", false);
    out.additionalArguments = setting("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "AdditionalBrowserArguments", true);
    const auto searchKind = setting("WEBVIEW2_CHANNEL_SEARCH_KIND", "ChannelSearchKind", true);
    const auto preference = setting("WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", "ReleaseChannelPreference", true);
    out.leastStableFirst = (searchKind && trimBlanks(*searchKind) == "1") || (preference && trimBlanks(*preference) == "1");
    if (const auto channels = setting("WEBVIEW2_RELEASE_CHANNELS", "ReleaseChannels", true)) {
        // An unreadable list becomes 0, which channelSearchOrder() takes as all channels.
        out.releaseChannels = parseReleaseChannels(*channels).value_or(0);
    }
    return out;
}

std::string combineArguments(std::string_view fromOptions, const std::optional<std::string>& extra) {
    std::string out(fromOptions);
    if (extra && !extra->empty()) {
        if (!out.empty()) out += ' ';
        out += *extra;
    }
    return out;
}

std::string besideExecutable(std::string_view folder, std::string_view exeFolder) {
    // An empty folder stays empty rather than turning into the executable's own folder.
    if (folder.empty() || exeFolder.empty() || isAbsolute(folder)) return std::string(folder);
    return joinPath(exeFolder, folder);
}

std::string userDataFolderFor(const Overrides& overrides, std::string_view fromApp, std::string_view exeFolder) {
    const std::string_view folder = overrides.userDataFolder ? std::string_view(*overrides.userDataFolder) : fromApp;
    return besideExecutable(folder, exeFolder);
}

std::string clientDllPath(std::string_view runtimeFolder, Architecture architecture) {
    std::string_view folder = "x64";
    if (architecture == Architecture::X86) folder = "x86";
    if (architecture == Architecture::Arm64) folder = "arm64";
    return joinPath(runtimeFolder, "EBWebView\\" + std::string(folder) + "\\EmbeddedBrowserWebView.dll");
}

std::expected<RuntimeChoice, std::int32_t> chooseRuntime(const Overrides& overrides,
                                                         const std::optional<std::string>& browserFolder,
                                                         const RuntimeSources& sources) {
    auto exists = [&](const std::string& path) { return sources.fileExists && sources.fileExists(path); };

    // The override replaces what the caller passed.
    std::string fixed;
    if (overrides.browserFolder) {
        fixed = *overrides.browserFolder;
    } else if (browserFolder) {
        fixed = *browserFolder;
    }
    // Once a fixed folder is named, each failure below is final; the installed runtimes are not
    // tried in its place.
    if (!fixed.empty()) {
        std::string folder = besideExecutable(fixed, sources.exeFolder);
        // Lower case, backslashes and a closing backslash make the search below also match
        // "C:/X/Edge/Application" without a trailing separator.
        std::string probe = lowered(folder);
        std::replace(probe.begin(), probe.end(), '/', '\\');
        if (!probe.empty() && probe.back() != '\\') probe += '\\';
        if (probe.find("\\edge\\application\\") != std::string::npos) return std::unexpected(kErrorNotSupported);
        RuntimeChoice choice;
        choice.kind = RuntimeKind::FixedVersion;
        choice.clientDll = clientDllPath(folder, sources.architecture);
        if (!exists(choice.clientDll)) return std::unexpected(kErrorFileNotFound);
        // The version is only informative here: when it cannot be read, the choice still stands.
        if (sources.productVersion) {
            if (auto version = sources.productVersion(choice.clientDll)) choice.version = *version;
        }
        choice.folder = std::move(folder);
        return choice;
    }

    for (Channel channel : channelSearchOrder(overrides.leastStableFirst, overrides.releaseChannels)) {
        if (!sources.installFolder) break;
        // Both hives are tried for one channel before the next channel, so channel order outweighs
        // hive order.
        for (PolicyHive hive : {PolicyHive::LocalMachine, PolicyHive::CurrentUser}) {
            const auto folder = nonEmpty(sources.installFolder(hive, channelGuid(channel)));
            if (!folder) continue;
            // The version is taken from the name of the install folder. An unreadable or too old
            // one, or a missing client DLL below, skips this candidate and the search goes on.
            const std::string_view versionText = lastComponent(*folder);
            const auto version = parseVersion(versionText);
            if (!version || *version < kMinimumVersion) continue;
            RuntimeChoice choice;
            choice.clientDll = clientDllPath(*folder, sources.architecture);
            if (!exists(choice.clientDll)) continue;
            choice.kind = RuntimeKind::Installed;
            choice.folder = *folder;
            choice.channel = channel;
            choice.version = std::string(versionText) + std::string(channelSuffix(channel));
            return choice;
        }
    }
    return std::unexpected(kErrorFileNotFound);
}

std::int32_t CreationRetry::start() { return attempt_ ? attempt_() : kErrorFileNotFound; }

// Returns the final result, or nullopt when another attempt is under way and its completion must
// be passed in here again. Negative results are failures.
std::optional<std::int32_t> CreationRetry::completed(std::int32_t result) {
    if (result >= 0 || retriesLeft_ <= 0 || !attempt_) return result;
    // Counted before the call, so a completion delivered from inside attempt_() already sees the
    // lower number.
    --retriesLeft_;
    const std::int32_t restarted = attempt_();
    // An attempt that cannot even start has no completion to wait for, so its error is final even
    // with retries left.
    if (restarted < 0) return restarted;
    return std::nullopt;
}

std::string runtimeFailure(std::string_view systemText) {
    return "failed to create webview: WebView2 error: " + std::string(systemText);
}

}  // namespace pelo::host::webview2
