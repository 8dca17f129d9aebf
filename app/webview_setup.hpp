#pragma once
// What a new web view gets from the core: its page scripts, the custom
// schemes and the message handler.
#include <memory>
#include <string>

#include "bridge/call_protocol.hpp"
#include "bridge/channel_data_queue.hpp"
#include "bridge/command_group.hpp"
#include "bridge/event_bus.hpp"
#include "commands/resource_table.hpp"
#include "context/app_context.hpp"
#include "context/window_settings.hpp"
#include "host/seam/host.hpp"

namespace pelo::app {

struct Application;

// The call script, rendered once per process with the invoke key.
std::string renderCallScriptFor(const std::string& invokeKey, const host::PlatformForms& forms);

// The address a window's web view starts on.
std::string startAddress(const context::WindowSettings& settings, const host::PlatformForms& forms);

// What the web views of the application are made from, kept apart from the
// application: the handlers of the window-creating commands hold a copy and
// must not reach the application itself. The registry and the call protocol
// are held weakly (the registry holds those handlers, and the protocol is
// the application's to release).
struct WebviewParts {
    host::PlatformForms forms;
    std::string callScript;
    std::shared_ptr<const context::AppContext> context;
    std::weak_ptr<const bridge::CommandRegistry> groups;
    std::weak_ptr<const bridge::CallProtocol> protocol;
    // What a page leaves behind, dropped when its web view moves on or closes.
    std::weak_ptr<bridge::EventBus> events;
    std::weak_ptr<bridge::ChannelDataQueue> channelQueue;
    std::weak_ptr<commands::ResourceTables> resources;
};
WebviewParts webviewParts(const Application& app);

// The web-view half of window creation for one settings record.
host::WebViewSetup webviewSetupFor(const WebviewParts& parts, const context::WindowSettings& settings);

}  // namespace pelo::app
