/*
 * Assembles the list of command groups the shell starts with, building each one from the shared
 * services; the event group needs just the event bus and the worker pool.
 */
#include "commands/builtin_groups.hpp"

#include "commands/app_group.hpp"
#include "commands/event_group.hpp"
#include "commands/image_group.hpp"
#include "commands/menu_group.hpp"
#include "commands/path_group.hpp"
#include "commands/resources_group.hpp"
#include "commands/webview_group.hpp"

namespace pelo::commands {

std::vector<std::shared_ptr<bridge::CommandGroup>> builtinGroups(const ShellServices& services,
                                                                 WebviewSetupFactory webviewSetup) {
    // Both the window and webview groups take webviewSetup, so it is passed on without a move.
    return {
        makePathGroup(services),
        std::make_shared<EventGroup>(services.events, services.pool),
        makeWindowGroup(services, webviewSetup),
        makeWebviewGroup(services, webviewSetup),
        makeAppGroup(services),
        makeResourcesGroup(services),
        makeImageGroup(services),
        makeMenuGroup(services),
    };
}

}  // namespace pelo::commands
