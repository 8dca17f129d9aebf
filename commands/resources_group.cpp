/*
 * Builds a group with one command, which reads an id, offers it to three tables in turn and
 * answers null or an error.
 */
#include "commands/resources_group.hpp"

#include "bridge/args.hpp"
#include "commands/resource_table.hpp"

namespace pelo::commands {

std::shared_ptr<bridge::CommandGroup> makeResourcesGroup(const ShellServices& services) {
    auto group = std::make_shared<TableGroup>("resources", services.pool);
    group->add("close", [services](const bridge::Invocation& call) -> CommandResult {
        auto rid = bridge::Args(call).u32("rid");
        if (!rid) return std::unexpected(rid.error());
        ResourceTables& tables = *services.resources;
        // Evaluation stops at the first table that held the id, so an id present in two tables
        // loses only the nearer object.
        if (tables.webview(call.webviewLabel)->close(*rid) || tables.window(call.windowLabel)->close(*rid) ||
            tables.app()->close(*rid))
            return okNull();
        return std::unexpected(invalidResource(*rid));
    });
    return group;
}

}  // namespace pelo::commands
