#include "tree_search/transposition_table.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace korvane {

namespace {

constexpr std::uint64_t ClustersPerMib = (std::uint64_t(1) << 20) / sizeof(HashCluster);
// Far above any memory a machine has, and small enough that the cluster count times the
// cluster size cannot overflow 64 bits.
constexpr std::int64_t LargestMib = std::int64_t(1) << 40;
// Drafts above this, and exact entries, are protected from replacement by the current search.
constexpr int ProtectedDraft = 101;
constexpr int OccupancySample = 1000;

// 64-bit words are read and written whole on every target built (32-bit x86 included, by
// its 8-byte compare-and-exchange); a lock per access would make the table far too slow.
static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free,
              "the table needs lock-free 64-bit atomics");

std::uint64_t load_word(const std::uint64_t& word) {
    return std::atomic_ref<std::uint64_t>(const_cast<std::uint64_t&>(word))
        .load(std::memory_order_relaxed);
}

void store_word(std::uint64_t& word, std::uint64_t value) {
    std::atomic_ref<std::uint64_t>(word).store(value, std::memory_order_relaxed);
}

HashData load_data(const HashEntry& entry) { return HashData{load_word(entry.data.word)}; }

// The data and the key are read once each: the two words a reader compares are the two it
// returns, whatever another thread writes in between.
std::optional<HashData> data_if_written_under(const HashEntry& entry, std::uint64_t key) {
    const std::uint64_t data = load_word(entry.data.word);
    if ((load_word(entry.check) ^ data) != key)
        return std::nullopt;
    return HashData{data};
}

void store_entry(HashEntry& entry, std::uint64_t key, HashData data) {
    store_word(entry.check, key ^ data.word);
    store_word(entry.data.word, data.word);
}

std::uint64_t round_down_to_power_of_two(std::uint64_t n) {
    std::uint64_t power = 1;
    while (power <= n / 2)
        power *= 2;
    return power;
}

}  // namespace

static_assert(LargeMemory::MinimumAlignment % alignof(HashCluster) == 0);

// The size cannot overflow: the caller checked that the clusters are addressable.
ClusterBlock ClusterBlock::zeroed(std::uint64_t clusters) {
    ClusterBlock b;
    b.memory = LargeMemory::zeroed(std::size_t(clusters) * sizeof(HashCluster));
    // The zero bytes are empty clusters: every member of an entry is zero when empty.
    b.first = static_cast<HashCluster*>(b.memory.get());
    return b;
}

static_assert(std::atomic_ref<std::uint64_t>::required_alignment <= 8,
              "entry words sit at offsets 0 and 8 of 16-byte entries in a 64-byte aligned cluster");

TranspositionTable::TranspositionTable(std::int64_t mib) {
    // At start-up there is no old table to keep, so settle for less rather than fail.
    for (std::int64_t m = mib; !resize(m); m /= 2) {
        if (m <= MinimumMib)
            throw std::bad_alloc();
    }
}

std::uint64_t TranspositionTable::cluster_count_for(std::int64_t mib) {
    const std::int64_t clamped = std::clamp(mib, MinimumMib, LargestMib);
    return round_down_to_power_of_two(std::uint64_t(clamped) * ClustersPerMib);
}

bool TranspositionTable::is_addressable(std::uint64_t clusters, std::uint64_t address_limit) {
    return clusters <= address_limit / sizeof(HashCluster);
}

bool TranspositionTable::resize(std::int64_t mib) {
    const std::uint64_t clusters = cluster_count_for(mib);
    if (clusters == size_in_clusters)
        return true;
    return allocate(clusters);
}

// The new block is obtained before the old one is released, so a request that cannot be
// met leaves the engine with its table and entries intact. The price is that both blocks
// exist for a moment.
bool TranspositionTable::allocate(std::uint64_t clusters) {
    if (!is_addressable(clusters))
        return false;
    ClusterBlock fresh = ClusterBlock::zeroed(clusters);
    if (!fresh)
        return false;
    memory = std::move(fresh);
    size_in_clusters = clusters;
    untouched.store(true, std::memory_order_relaxed);
    resident = false;
    // Whatever was lent lived in the old block; a borrower must not keep writing there.
    reserved.store(0, std::memory_order_relaxed);
    ++memory_generation;
    return true;
}

void TranspositionTable::clear() {
    if (untouched.load(std::memory_order_relaxed))
        return;
    const std::uint64_t first = reserved_clusters() + 1;
    if (first >= size_in_clusters)
        return;
    std::memset(static_cast<void*>(memory.get() + first), 0,
                std::size_t(size_in_clusters - first) * sizeof(HashCluster));
    // Lent clusters keep what the borrower wrote; they come back as entries once reclaimed.
    untouched.store(first == 1, std::memory_order_relaxed);
}

void TranspositionTable::make_resident() {
    if (resident)
        return;
    memory.make_resident();
    resident = true;
}

std::optional<HashData> TranspositionTable::probe(std::uint64_t key) const {
    const std::uint64_t i = index(key);
    if (!is_usable(i))
        return std::nullopt;
    for (const HashEntry& entry : memory[std::size_t(i)].slots) {
        if (const std::optional<HashData> data = data_if_written_under(entry, key))
            return data;
    }
    return std::nullopt;
}

int TranspositionTable::slot_to_replace(const HashCluster& cluster,
                                        std::uint64_t key,
                                        std::uint8_t current_date) {
    for (int s = 0; s < 4; ++s) {
        if (data_if_written_under(cluster.slots[s], key))
            return s;
    }
    for (int s = 0; s < 4; ++s) {
        if (load_data(cluster.slots[s]).date() != current_date)
            return s;
    }
    // Every slot is from this search: give up the shallowest non-exact entry, the earlier
    // slot on equal drafts, and slot 0 when all are exact or deeply searched.
    const HashData first = load_data(cluster.slots[0]);
    const bool first_protected =
        first.bound() == Bound::exact_value || first.draft() > ProtectedDraft;
    int candidate = 0;
    int protection = first_protected ? ProtectedDraft + 1 : first.draft();
    for (int s = 1; s < 4; ++s) {
        const HashData data = load_data(cluster.slots[s]);
        if (data.bound() != Bound::exact_value && data.draft() < protection) {
            candidate = s;
            protection = data.draft();
        }
    }
    return candidate;
}

void TranspositionTable::store(std::uint64_t key, HashData data, std::uint8_t current_date) {
    const std::uint64_t i = index(key);
    if (!is_usable(i))
        return;
    // Read first: a word every thread kept writing would bounce between their caches.
    if (untouched.load(std::memory_order_relaxed))
        untouched.store(false, std::memory_order_relaxed);
    HashCluster& cluster = memory[std::size_t(i)];
    store_entry(cluster.slots[slot_to_replace(cluster, key, current_date)], key, data);
}

// Samples the first clusters the search may use, so that lent clusters, which hold endgame
// data another routine is writing, are never read as entries. An empty entry carries date 0,
// the date of every 256th search, so only written entries (non-zero data) are counted.
int TranspositionTable::hashfull(std::uint8_t current_date) const {
    const std::uint64_t first = reserved_clusters() + 1;
    if (first >= size_in_clusters)
        return 0;
    const std::uint64_t available = size_in_clusters - first;
    const std::uint64_t sample = available < OccupancySample ? available : OccupancySample;
    std::uint64_t current = 0;
    for (std::uint64_t c = first; c < first + sample; ++c) {
        for (const HashEntry& entry : memory[std::size_t(c)].slots) {
            const HashData data = load_data(entry);
            current += data.word != 0 && data.date() == current_date;
        }
    }
    return int(current * OccupancySample / (4 * sample));
}

std::byte* TranspositionTable::lend() {
    if (size_in_clusters <= LentClusters + 1)
        return nullptr;
    reserved.store(LentClusters, std::memory_order_relaxed);
    untouched.store(false, std::memory_order_relaxed);
    return reinterpret_cast<std::byte*>(memory.get());
}

}  // namespace korvane
