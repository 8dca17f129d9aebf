#pragma once
// Shared state of the running application: at most one value per type,
// added during start-up and read-only afterwards.
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace pelo::app {

class SharedState {
public:
    // Adds a value; returns false (and keeps the first) when the type is present.
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        for (const auto& [type, _] : values_)
            if (type == std::type_index(typeid(T))) return false;
        values_.emplace_back(std::type_index(typeid(T)), std::move(value));
        return true;
    }

    template <class T>
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        for (const auto& [type, value] : values_)
            if (type == std::type_index(typeid(T))) return std::static_pointer_cast<T>(value);
        return nullptr;
    }

    // Registration order, for inspection.
    std::vector<std::type_index> types() const {
        std::lock_guard lock(mutex_);
        std::vector<std::type_index> out;
        for (const auto& [type, _] : values_) out.push_back(type);
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> values_;
};

// The process's command-line arguments, as the operating system reports them.
struct ArgsSnapshot {
    std::vector<std::string> args;
};

// File-access scopes granted to pages: none in this application.
struct ScopeRecord {};

}  // namespace pelo::app
