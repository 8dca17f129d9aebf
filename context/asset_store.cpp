/*
 * Serves packed files by key: the constructor indexes the table once, and a lookup normalizes the
 * key, finds its entry and decodes the stored stream. The index is a perfect hash in which
 * buildIndex gives a bucket the displacement that puts all its keys into free slots. find repeats
 * the same hash, bucket and slot steps, so the two must stay in agreement. If no index can be
 * built, find compares the keys one after another.
 */
#include "context/asset_store.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <set>

#include "base/log.hpp"

namespace pelo::context {

namespace {

constexpr std::uint32_t kNoEntry = 0xFFFFFFFFu;
constexpr std::size_t kBufferSize = 4096;

// Each step can be undone, so different inputs give different outputs, while a change in one input
// bit spreads over the word.
std::uint64_t mix64(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

// Where a key with hash `h` lands for displacement `d` in `slotCount` slots
// (a power of two): the step is odd, so the displacements 0..slotCount-1 visit
// every slot once.
std::uint32_t slotFor(std::uint64_t h, std::uint32_t d, std::size_t slotCount) {
    // The slot starts from the low half of the hash while bucketFor uses the high half, so keys
    // that share a bucket can still start at different slots.
    const auto base = static_cast<std::uint32_t>(h);
    const auto step = static_cast<std::uint32_t>(mix64(h)) | 1u;
    // Wrapping at 32 bits does no harm, as slotCount is a power of two no larger than 2^30. With
    // base 5, step 3, d 2 and 8 slots the result is 11 & 7 = 3.
    return static_cast<std::uint32_t>((base + d * step) & (slotCount - 1));
}

std::size_t bucketFor(std::uint64_t h, std::size_t bucketCount) { return (h >> 32) % bucketCount; }

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// Decodes a whole Brotli stream, feeding it through a 4 KiB input buffer and
// draining a 4 KiB output buffer. A stream that fails, stops short or is
// followed by further bytes gives nullopt.
std::optional<std::string> decompress(std::string_view stored) {
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state) return std::nullopt;

    std::string out;
    out.reserve(stored.size());
    std::array<std::uint8_t, kBufferSize> input;
    std::array<std::uint8_t, kBufferSize> output;
    std::size_t consumed = 0;  // bytes of `stored` moved into `input` so far
    std::size_t availableIn = 0;
    const std::uint8_t* nextIn = input.data();

    for (;;) {
        // Refills once the decoder has used up the buffer; doing it earlier would overwrite bytes
        // it has not read.
        if (availableIn == 0 && consumed < stored.size()) {
            const std::size_t n = std::min(input.size(), stored.size() - consumed);
            std::memcpy(input.data(), stored.data() + consumed, n);
            consumed += n;
            nextIn = input.data();
            availableIn = n;
        }
        std::size_t availableOut = output.size();
        std::uint8_t* nextOut = output.data();
        const BrotliDecoderResult result =
            BrotliDecoderDecompressStream(state.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
        // Output is taken before the result is looked at, because the call that ends the stream
        // can also deliver its last bytes.
        out.append(reinterpret_cast<const char*>(output.data()), output.size() - availableOut);
        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            if (availableIn != 0 || consumed < stored.size()) return std::nullopt;
            return out;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            if (consumed >= stored.size()) return std::nullopt;  // truncated
            break;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            break;
        default:
            return std::nullopt;
        }
    }
}

}  // namespace

AssetStore::AssetStore()
    : AssetStore(std::span<const generated::PackedAsset>(generated::kPackedAssets, generated::kPackedAssetCount)) {}

AssetStore::AssetStore(std::span<const generated::PackedAsset> table) {
    std::set<std::string_view> seen;
    for (const auto& asset : table) {
        if (seen.insert(asset.key).second) entries_.push_back(&asset);
    }
    // An empty table counts as indexed with no slots; find returns early for it, before bucketFor
    // would divide by a bucket count of zero.
    if (entries_.empty()) {
        indexed_ = true;
        return;
    }
    // A free slot for a quarter of the keys keeps the search for
    // displacements short; a bigger table or another seed settles the rare
    // table that does not fit.
    const std::size_t n = entries_.size();
    // Ten keys give 10 + 2 = 12, rounded up to 16 slots; sixteen seeds are tried before the slot
    // count doubles.
    for (std::size_t slots = std::bit_ceil(n + n / 4); slots <= (std::size_t{1} << 30); slots *= 2) {
        for (std::uint64_t seed = 0; seed < 16; ++seed) {
            if (buildIndex(slots, seed)) {
                indexed_ = true;
                return;
            }
        }
    }
    // Not reached for any real table; lookups then scan the entries.
    displacement_.clear();
    slots_.clear();
}

std::uint64_t AssetStore::hashKey(std::string_view key) const {
    std::uint64_t h = 0xCBF29CE484222325ull ^ mix64(seed_);
    for (unsigned char c : key) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return mix64(h);
}

bool AssetStore::buildIndex(std::size_t slotCount, std::uint64_t seed) {
    seed_ = seed;
    const std::size_t bucketCount = entries_.size();
    std::vector<std::vector<std::uint32_t>> buckets(bucketCount);
    std::vector<std::uint64_t> hashes(entries_.size());
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        hashes[i] = hashKey(entries_[i]->key);
        buckets[bucketFor(hashes[i], bucketCount)].push_back(i);
    }
    std::vector<std::uint32_t> order(bucketCount);
    for (std::uint32_t b = 0; b < bucketCount; ++b) order[b] = b;
    // Large buckets are the hardest to fit, so they are placed while the table is emptiest.
    std::ranges::stable_sort(order, [&](std::uint32_t a, std::uint32_t b) {
        return buckets[a].size() > buckets[b].size();
    });

    displacement_.assign(bucketCount, 0);
    slots_.assign(slotCount, kNoEntry);
    std::vector<std::uint32_t> trial;
    for (std::uint32_t b : order) {
        const auto& members = buckets[b];
        // The order is by falling size, so no bucket after an empty one has members.
        if (members.empty()) break;
        bool placed = false;
        for (std::uint32_t d = 0; d < slotCount && !placed; ++d) {
            trial.clear();
            placed = true;
            for (std::uint32_t member : members) {
                const std::uint32_t slot = slotFor(hashes[member], d, slotCount);
                // A slot may be taken by an earlier bucket or by another key of this one. Trial
                // slots are not written until all members fit, so a failed displacement leaves
                // nothing to undo.
                if (slots_[slot] != kNoEntry || std::ranges::find(trial, slot) != trial.end()) {
                    placed = false;
                    break;
                }
                trial.push_back(slot);
            }
            if (placed) {
                displacement_[b] = d;
                for (std::size_t k = 0; k < members.size(); ++k) slots_[trial[k]] = members[k];
            }
        }
        if (!placed) return false;
    }
    return true;
}

const generated::PackedAsset* AssetStore::find(std::string_view normalKey) const {
    if (!indexed_) {
        for (const auto* asset : entries_)
            if (asset->key == normalKey) return asset;
        return nullptr;
    }
    if (slots_.empty()) return nullptr;
    const std::uint64_t h = hashKey(normalKey);
    const std::uint32_t slot = slotFor(h, displacement_[bucketFor(h, displacement_.size())], slots_.size());
    const std::uint32_t index = slots_[slot];
    // A key that is not in the table still hashes to some slot, perhaps an occupied one, so the
    // comparison decides.
    if (index == kNoEntry || entries_[index]->key != normalKey) return nullptr;
    return entries_[index];
}

std::optional<std::string> AssetStore::get(std::string_view key) const {
    const generated::PackedAsset* asset = find(normalizeAssetKey(key));
    if (!asset) return std::nullopt;
    return decompress(asset->data);
}

void AssetStore::setup() const {
    if (logEnabled()) logRecord(LogLevel::Debug, kAssetStoreSetupRecord);
}

CspHashes AssetStore::hashes(std::string_view key) const {
    CspHashes out{globalHashes_, {}};
    // The spans point into this store's own vectors, so the result must not outlive it.
    if (auto it = pageHashes_.find(normalizeAssetKey(key)); it != pageHashes_.end()) out.page = it->second;
    return out;
}

}  // namespace pelo::context
