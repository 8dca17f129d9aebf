#include "commands/builtin_groups.hpp"

#include <string>

namespace pelo::commands {

namespace {

class NamedGroup : public bridge::CommandGroup {
public:
    explicit NamedGroup(std::string name) : name_(std::move(name)) {}
    std::string_view name() const override { return name_; }
    bool handle(bridge::Invocation&) override { return false; }

private:
    std::string name_;
};

}  // namespace

std::vector<std::shared_ptr<bridge::CommandGroup>> builtinGroups() {
    std::vector<std::shared_ptr<bridge::CommandGroup>> groups;
    for (const char* name : {"path", "event", "window", "webview", "app", "resources", "image", "menu"})
        groups.push_back(std::make_shared<NamedGroup>(name));
    return groups;
}

}  // namespace pelo::commands
