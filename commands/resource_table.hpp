#pragma once
// Objects that pages create (images, menus, menu items) and name by resource
// id. There is one table per web view, one per window and one for the
// application; each id is drawn at random and drawn again on a collision.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "base/error.hpp"
#include "host/seam/host.hpp"

namespace pelo::commands {

class Resource {
public:
    virtual ~Resource() = default;
};

// "The resource id {} is invalid."
Error invalidResource(std::uint32_t rid);

class ResourceTable {
public:
    // Keeps an object under a fresh random id.
    std::uint32_t add(std::shared_ptr<Resource> resource);
    // The object under `rid` when it exists and is a T.
    template <class T>
    Result<std::shared_ptr<T>> get(std::uint32_t rid) const {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(rid);
        if (it != entries_.end())
            if (auto typed = std::dynamic_pointer_cast<T>(it->second)) return typed;
        return std::unexpected(invalidResource(rid));
    }
    std::shared_ptr<Resource> find(std::uint32_t rid) const;
    // The id under which this very object is kept, adding it under a fresh
    // id when it is not kept yet (so that an object reached through another,
    // like a menu's item, has one stable id in this table).
    std::uint32_t addOrFind(const std::shared_ptr<Resource>& resource);
    // Releases the object; false when there was none.
    bool close(std::uint32_t rid);
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::map<std::uint32_t, std::shared_ptr<Resource>> entries_;
};

// The tables of the whole application, by owner.
class ResourceTables {
public:
    // Shared so that a command still using a table may finish with it while
    // its web view goes. The table of a web view that has closed is a fresh
    // one that nothing keeps: what a command still running for it adds goes
    // with the command.
    std::shared_ptr<ResourceTable> webview(const std::string& label);
    std::shared_ptr<ResourceTable> window(const std::string& label);
    std::shared_ptr<ResourceTable> app() { return app_; }
    // Drops a web view's table with its objects: the web view closed.
    void dropWebview(const std::string& label);
    // A document of `label` committed: when the label's web view had closed,
    // the new web view of that label starts with an empty table.
    void openWebview(const std::string& label);
    // Drops a window's table with its objects: the window was destroyed.
    void dropWindow(const std::string& label);

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<ResourceTable>> webviews_;
    std::set<std::string> closedWebviews_;
    std::map<std::string, std::shared_ptr<ResourceTable>> windows_;
    std::shared_ptr<ResourceTable> app_ = std::make_shared<ResourceTable>();
};

// Drops the window's table when the window is destroyed (UI thread).
void dropWithWindow(const std::shared_ptr<ResourceTables>& tables, host::Window& window);

}  // namespace pelo::commands
