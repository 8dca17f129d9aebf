/*
 * Keeps shared objects under 32-bit ids and hands out the tables that hold them by web view or
 * window label. Each table has its own mutex and the collection of tables has another, so fetching
 * a table and using it are two separately locked steps. A label's table is made on first request
 * and dropped when its owner goes; a closed web view label yields throwaway tables until it is
 * opened again.
 */
#include "commands/resource_table.hpp"

#include <array>

#include "host/seam/process.hpp"

namespace pelo::commands {

Error invalidResource(std::uint32_t rid) { return Error("The resource id " + std::to_string(rid) + " is invalid."); }

namespace {

std::uint32_t randomId() {
    std::array<std::uint8_t, 4> bytes{};
    if (!host::process::randomBytes(bytes)) {
        // The system's random source does not fail in practice; fall back to
        // a counter rather than give up.
        static std::uint32_t counter = 1;
        return counter++;
    }
    // The first byte becomes the highest: bytes 1, 2, 3, 4 give 0x01020304.
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           bytes[3];
}

}  // namespace

std::uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
    std::lock_guard lock(mutex_);
    std::uint32_t rid = randomId();
    while (entries_.contains(rid)) rid = randomId();
    entries_.emplace(rid, std::move(resource));
    return rid;
}

std::uint32_t ResourceTable::addOrFind(const std::shared_ptr<Resource>& resource) {
    std::lock_guard lock(mutex_);
    // Compares pointers, not contents. The search and the insertion share one lock, so two threads
    // that bring the same object get the same id.
    for (const auto& [rid, kept] : entries_)
        if (kept == resource) return rid;
    std::uint32_t rid = randomId();
    while (entries_.contains(rid)) rid = randomId();
    entries_.emplace(rid, resource);
    return rid;
}

std::shared_ptr<Resource> ResourceTable::find(std::uint32_t rid) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(rid);
    return it == entries_.end() ? nullptr : it->second;
}

bool ResourceTable::close(std::uint32_t rid) {
    // A destructor that came back to this table would otherwise wait for a mutex its own thread
    // already holds.
    std::shared_ptr<Resource> dropped;  // released after the lock
    std::lock_guard lock(mutex_);
    auto it = entries_.find(rid);
    if (it == entries_.end()) return false;
    dropped = std::move(it->second);
    entries_.erase(it);
    return true;
}

std::size_t ResourceTable::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::shared_ptr<ResourceTable> ResourceTables::webview(const std::string& label) {
    std::lock_guard lock(mutex_);
    // Returns before webviews_ is touched, so a late command cannot bring back the entry that
    // dropWebview erased.
    if (closedWebviews_.contains(label)) return std::make_shared<ResourceTable>();
    auto& table = webviews_[label];
    if (!table) table = std::make_shared<ResourceTable>();
    return table;
}

std::shared_ptr<ResourceTable> ResourceTables::window(const std::string& label) {
    std::lock_guard lock(mutex_);
    auto& table = windows_[label];
    if (!table) table = std::make_shared<ResourceTable>();
    return table;
}

void ResourceTables::dropWebview(const std::string& label) {
    std::shared_ptr<ResourceTable> dropped;  // its objects go after the lock
    std::lock_guard lock(mutex_);
    // The label is marked even when no table was ever made for it.
    closedWebviews_.insert(label);
    if (auto it = webviews_.find(label); it != webviews_.end()) {
        dropped = std::move(it->second);
        webviews_.erase(it);
    }
}

void ResourceTables::openWebview(const std::string& label) {
    std::lock_guard lock(mutex_);
    closedWebviews_.erase(label);
}

void ResourceTables::dropWindow(const std::string& label) {
    std::shared_ptr<ResourceTable> dropped;
    std::lock_guard lock(mutex_);
    if (auto it = windows_.find(label); it != windows_.end()) {
        dropped = std::move(it->second);
        windows_.erase(it);
    }
}

void dropWithWindow(const std::shared_ptr<ResourceTables>& tables, host::Window& window) {
    if (!tables) return;
    // The listener owns a reference to the tables and a copy of the label, so it depends on
    // neither the caller's pointer nor the window's own text when the event arrives.
    window.addListener([tables, label = window.label()](const host::WindowEvent& event) {
        if (event.kind == host::WindowEvent::Kind::Destroyed) tables->dropWindow(label);
    });
}

}  // namespace pelo::commands
