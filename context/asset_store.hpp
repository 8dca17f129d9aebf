#pragma once
// The embedded asset store: the files of the front-end folder, packed at build
// time as Brotli streams under their asset keys. Every lookup decompresses
// afresh into buffers of its own; nothing decompressed is ever kept, and the
// store never changes after construction, so any thread may read it without
// a lock.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/asset_key.hpp"
#include "context/packed_assets.hpp"

namespace pelo::context {

// A content-security hash source for an inline script or style.
struct CspHashSource {
    enum class Kind { Script, Style };
    Kind kind = Kind::Script;
    std::string source;  // e.g. "'sha256-...'"
};

struct CspHashes {
    std::span<const CspHashSource> global;  // added to every HTML page's policy
    std::span<const CspHashSource> page;    // the page's own inline scripts and styles
};

// The diagnostic record of AssetStore::setup.
inline constexpr std::string_view kAssetStoreSetupRecord = "asset store set up: the embedded store has nothing to prepare";

class AssetStore {
public:
    // The store over the table packed from the front-end folder.
    AssetStore();
    // A store over any table (its keys in normal form; for a repeated key the
    // first entry counts). The table must outlive the store.
    explicit AssetStore(std::span<const generated::PackedAsset> table);

    // The decompressed bytes stored under the normal form of `key`; nullopt
    // when there is no such entry or its stream does not decode completely.
    std::optional<std::string> get(std::string_view key) const;

    // The hash sources for the page under `key` (none in this application).
    CspHashes hashes(std::string_view key) const;

    // Start-up hook of the store, called once by the setup step. The
    // compiled-in store has nothing to prepare: it only leaves a debug-level
    // diagnostic record that it was set up.
    void setup() const;

    std::size_t size() const { return entries_.size(); }

private:
    const generated::PackedAsset* find(std::string_view normalKey) const;
    std::uint64_t hashKey(std::string_view key) const;
    bool buildIndex(std::size_t slotCount, std::uint64_t seed);

    std::vector<const generated::PackedAsset*> entries_;  // unique keys, in table order

    // Perfect hash over entries_ (hash and displace): one hash of the key
    // picks a bucket, the bucket's displacement picks the slot, and one key
    // comparison confirms the hit.
    std::uint64_t seed_ = 0;
    std::vector<std::uint32_t> displacement_;  // per bucket
    std::vector<std::uint32_t> slots_;         // slot -> index into entries_, or kNoEntry
    bool indexed_ = false;

    std::vector<CspHashSource> globalHashes_;
    std::map<std::string, std::vector<CspHashSource>, std::less<>> pageHashes_;
};

}  // namespace pelo::context
