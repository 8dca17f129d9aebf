#pragma once
// The page-script templates of bridge/js/, embedded by the build: the file
// bridge/js/NAME.js is the constant NAME_js.
#include <string_view>

namespace pelo::bridge::templates {

extern const std::string_view bootstrap_js;
extern const std::string_view call_script_js;
extern const std::string_view core_js;
extern const std::string_view dispatch_js;
extern const std::string_view event_dispatch_js;
extern const std::string_view event_group_js;
extern const std::string_view main_js;
extern const std::string_view metadata_js;
extern const std::string_view path_group_js;
extern const std::string_view pattern_js;
extern const std::string_view process_ipc_message_js;
extern const std::string_view unregister_listener_js;
extern const std::string_view window_group_js;

}  // namespace pelo::bridge::templates
