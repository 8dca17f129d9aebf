#pragma once
// Payloads parked for pages to fetch with the channel-fetch command.
//
// Each payload belongs to the document it was parked for: only a fetch from
// that document gets it, and it goes when its web view commits a new
// document or closes, fetched or not.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/page_document.hpp"

namespace pelo::bridge {

// A channel payload: JSON text or raw bytes.
struct ChannelPayload {
    bool raw = false;
    std::string data;
};

class ChannelDataQueue {
public:
    // Parks a payload for `document` under the next data id and returns
    // that id.
    std::uint32_t push(const PageDocument& document, ChannelPayload payload) {
        std::uint32_t id = nextId_.fetch_add(1, std::memory_order_relaxed);
        std::lock_guard lock(mutex_);
        entries_.insert_or_assign(id, Entry{document, std::move(payload)});
        return id;
    }

    // Removes and returns the payload of a data id when it was parked for
    // `document`; another document's payload stays where it is.
    std::optional<ChannelPayload> take(const PageDocument& document, std::uint32_t id) {
        std::optional<ChannelPayload> payload;
        std::lock_guard lock(mutex_);
        auto it = entries_.find(id);
        if (it == entries_.end() || it->second.document != document) return payload;
        payload = std::move(it->second.payload);
        entries_.erase(it);
        return payload;
    }

    // Drops every payload parked for a web view (its document went).
    void dropWebview(std::string_view webviewLabel) {
        std::unordered_map<std::uint32_t, Entry> dropped;  // freed after the lock
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->second.document.webviewLabel == webviewLabel) {
                dropped.insert(entries_.extract(it++));
            } else {
                ++it;
            }
        }
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

private:
    struct Entry {
        PageDocument document;
        ChannelPayload payload;
    };

    std::atomic<std::uint32_t> nextId_{0};
    mutable std::mutex mutex_;
    std::unordered_map<std::uint32_t, Entry> entries_;
};

}  // namespace pelo::bridge
