#pragma once
// Payloads parked for pages to fetch with the channel-fetch command.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace pelo::bridge {

// A channel payload: JSON text or raw bytes.
struct ChannelPayload {
    bool raw = false;
    std::string data;
};

class ChannelDataQueue {
public:
    // Parks a payload under the next data id and returns that id.
    std::uint32_t push(ChannelPayload payload) {
        std::uint32_t id = nextId_.fetch_add(1, std::memory_order_relaxed);
        std::lock_guard lock(mutex_);
        entries_.insert_or_assign(id, std::move(payload));
        return id;
    }

    // Removes and returns the payload of a data id.
    std::optional<ChannelPayload> take(std::uint32_t id) {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(id);
        if (it == entries_.end()) return std::nullopt;
        ChannelPayload payload = std::move(it->second);
        entries_.erase(it);
        return payload;
    }

private:
    std::atomic<std::uint32_t> nextId_{0};
    std::mutex mutex_;
    std::unordered_map<std::uint32_t, ChannelPayload> entries_;
};

}  // namespace pelo::bridge
