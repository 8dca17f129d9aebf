#pragma once
// The judgement step every page call passes: classify the calling page,
// check the invoke key, resolve the command against the access table, then
// hand the call to its command group or refuse it.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/url.hpp"
#include "base/url_pattern.hpp"
#include "bridge/call.hpp"
#include "bridge/command_group.hpp"
#include "context/access.hpp"

namespace pelo::bridge {

inline constexpr std::string_view kAppScheme = "mirel";
inline constexpr std::string_view kIpcScheme = "ipc";

// How a command name splits: "plugin:<group>|<command>" names a group
// command; anything else an application command.
struct CommandName {
    bool isGroup = false;
    std::string group;
    std::string command;
};
CommandName splitCommandName(std::string_view name);

class Authority {
public:
    struct Options {
        std::string invokeKey;
        // The app origin as this platform serves it ("http://mirel.localhost"
        // on Windows, "mirel://localhost" on Linux). An http origin turns
        // https for secure pages.
        std::string appOriginBase;
        // The front-end location when it is a URL (it is a folder here).
        std::optional<std::string> frontendUrl;
    };

    // `access` is usually the application context's access data (an aliasing
    // pointer that keeps the context).
    Authority(std::shared_ptr<const context::AccessData> access, std::shared_ptr<const CommandRegistry> groups,
              Options options);

    // Local when rule A, B or C holds for the page URL.
    CallerOrigin classify(const Url& pageUrl) const;

    // The grants that allow `command` for this caller, or nullopt: entries
    // of the access table, which lives as long as the pointer it came by.
    std::optional<std::vector<const context::CommandGrant*>> resolveAccess(std::string_view command,
                                                                    const std::string& windowLabel,
                                                                    const std::string& webviewLabel,
                                                                    const CallerOrigin& origin) const;

    // Judges one call and hands it on; ends in a handler, a refusal on the
    // sink, or (wrong invoke key) a dropped call with one line on stderr.
    void dispatchCall(CallRequest request, AnswerSink sink, const std::string& webviewLabel,
                      const std::string& windowLabel) const;

    // Schemes the application registered handlers for (none here).
    void registerCustomScheme(std::string scheme);

    // Where the dropped-call line goes (standard error by default).
    void setDiagnostics(std::function<void(const std::string&)> sink) { diagnostics_ = std::move(sink); }

private:
    Url appOriginUrl(bool secure) const;

    std::shared_ptr<const context::AccessData> access_;
    std::shared_ptr<const CommandRegistry> groups_;
    Options options_;
    Url appOrigin_;
    std::optional<Url> frontendUrl_;
    bool originMatches(const context::OriginContext& context, const CallerOrigin& caller) const;

    // The remote grants' URL patterns by their text, parsed when the
    // authority is made; nullopt for one that does not parse.
    std::map<std::string, std::optional<UrlPattern>, std::less<>> patterns_;
    mutable std::mutex schemesMutex_;
    std::set<std::string, std::less<>> customSchemes_;
    std::function<void(const std::string&)> diagnostics_;
};

}  // namespace pelo::bridge
