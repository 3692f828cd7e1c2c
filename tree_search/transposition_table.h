#pragma once

// The search's memory of positions already searched, shared by the whole process.
//
// Four 16-byte entries make a 64-byte cluster, one cache line, so a probe costs one memory
// access. A key selects a cluster by masking (the cluster count is a power of two) and the
// full 64-bit key is kept in the entry, so a probe never confuses two positions that share
// a cluster. Replacement favours the newest search: a slot written by an earlier search goes
// first; among the current search's entries the shallowest one that is not exact goes.
//
// The first clusters can be lent to an endgame table as raw storage. While they are lent the
// search neither probes, stores nor clears them. Cluster 0 is never used by the search, lent
// or not, so that lending never has to move an entry.
//
// Every search thread probes and stores without a lock, and the main thread may count
// occupancy meanwhile. Both words of an entry are therefore read and written with relaxed
// atomic accesses, which cost nothing on x86 and keep the threads free of data races. Two
// relaxed words can still be torn apart: one thread's key beside another's data. So the
// entry keeps not the key but the key combined with its data (key ^ data); a torn entry
// then matches no position but by a one-in-2^64 chance, and a reader takes nothing from
// it. Even so a move from the table is only a suggestion: the search checks it against the
// legal moves of the probed position before it tries it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "board/types.h"
#include "platform/large_memory.h"
#include "platform/prefetch.h"

namespace korvane {

// Mate scores: a side mated at ply p scores p - 30000. Magnitudes of at least MateBound are
// mate scores and are stored relative to the node instead of the root.
inline constexpr int MateScore = 30000;
inline constexpr int MateBound = 29898;

enum class Bound : std::uint8_t {
    upperbound = 0,   // the true value is at most the score
    lowerbound = 1,   // the true value is at least the score
    exact_value = 2,  // the score is the true value
};

inline constexpr int quiet_position = 0;
inline constexpr int risky_position = 1;

// The packed data word of an entry (bit 0 least significant):
//   bits  0-7   zero
//   bits  8-13  risk    0 = quiet_position; non-zero = risky_position (forward pruning off)
//   bits 14-15  bound   Bound; 3 is never written and gives no cutoff
//   bits 16-23  date    search counter of the search that wrote the entry
//   bits 24-31  draft   remaining depth in plies
//   bits 32-47  score   signed, mate scores relative to the stored node
//   bits 48-63  move    CompactMove, 0 when none
// The empty entry has data 0.
struct HashData {
    std::uint64_t word = 0;

    static constexpr HashData make(int table_score,
                                   Bound bound,
                                   int draft,
                                   std::uint8_t date,
                                   CompactMove move,
                                   int risk) {
        HashData data;
        data.set_risk(risk);
        data.set_bound(bound);
        data.set_date(date);
        data.set_draft(draft);
        data.set_score(table_score);
        data.set_move(move);
        return data;
    }

    constexpr int risk() const { return int(word >> 8 & 0x3F); }
    constexpr bool is_risky() const { return risk() != quiet_position; }
    constexpr Bound bound() const { return Bound(word >> 14 & 3); }
    constexpr std::uint8_t date() const { return std::uint8_t(word >> 16); }
    constexpr int draft() const { return int(word >> 24 & 0xFF); }
    constexpr int score() const { return std::int16_t(std::uint16_t(word >> 32)); }
    constexpr CompactMove move() const { return CompactMove(word >> 48); }

    constexpr void set_risk(int risk) { set_field(8, 0x3F, std::uint64_t(risk)); }
    constexpr void set_bound(Bound bound) { set_field(14, 3, std::uint64_t(bound)); }
    constexpr void set_date(std::uint8_t date) { set_field(16, 0xFF, date); }
    constexpr void set_draft(int draft) { set_field(24, 0xFF, std::uint64_t(draft)); }
    constexpr void set_score(int table_score) { set_field(32, 0xFFFF, std::uint16_t(table_score)); }
    constexpr void set_move(CompactMove move) { set_field(48, 0xFFFF, move); }

    friend constexpr bool operator==(HashData a, HashData b) { return a.word == b.word; }

private:
    constexpr void set_field(int shift, std::uint64_t mask, std::uint64_t value) {
        word = (word & ~(mask << shift)) | (value & mask) << shift;
    }
};

// The words are plain integers in memory that is zero-filled and cleared by memset; every
// access while threads may search goes through std::atomic_ref (transposition_table.cpp).
struct HashEntry {
    std::uint64_t check = 0;  // full position key ^ data word; 0 in an empty entry
    HashData data;

    // The key the entry was written under (for a reader that is alone with the table).
    std::uint64_t key() const { return check ^ data.word; }
};

struct alignas(64) HashCluster {
    HashEntry slots[4];
};

static_assert(sizeof(HashData) == 8);
static_assert(sizeof(HashEntry) == 16);
static_assert(sizeof(HashCluster) == 64 && alignof(HashCluster) == 64);

// Mate scores count from the root in the search and from the node in the table, so that an
// entry stays right when the same position is reached at another distance from the root.
constexpr int score_to_table(int score, int ply) {
    if (score >= MateBound)
        return score + ply;
    if (score <= -MateBound)
        return score - ply;
    return score;
}

constexpr int score_from_table(int stored, int ply) {
    if (stored >= MateBound)
        return stored - ply;
    if (stored <= -MateBound)
        return stored + ply;
    return stored;
}

// Clusters in one zero-filled block of large memory. A new block costs neither time nor
// resident memory; its pages are supplied when make_resident asks for them, or else one at a
// time to whoever first writes them.
class ClusterBlock {
public:
    // An empty block (false) when the memory cannot be had.
    static ClusterBlock zeroed(std::uint64_t clusters);

    HashCluster* get() const { return first; }
    HashCluster& operator[](std::size_t i) const { return first[i]; }
    explicit operator bool() const { return first != nullptr; }
    void make_resident() { memory.make_resident(); }

private:
    LargeMemory memory;
    HashCluster* first = nullptr;
};

class TranspositionTable {
public:
    static constexpr std::int64_t DefaultMib = 128;
    static constexpr std::int64_t MinimumMib = 6;
    // Clusters lent to an endgame table: 6,000,000 bytes.
    static constexpr std::uint64_t LentClusters = 93'750;

    // Builds the table at the requested size or, when that cannot be had, at the largest
    // smaller size that can; throws std::bad_alloc only when not even the minimum fits.
    explicit TranspositionTable(std::int64_t mib = DefaultMib);

    // Number of clusters a request of `mib` MiB gets: at least MinimumMib, rounded down to a
    // power of two.
    static std::uint64_t cluster_count_for(std::int64_t mib);
    // Whether `clusters` clusters fit in one block of at most `address_limit` bytes. Blocks
    // are limited to PTRDIFF_MAX bytes, as pointer differences within them must be defined.
    static bool is_addressable(std::uint64_t clusters, std::uint64_t address_limit = PTRDIFF_MAX);

    // Applies a new size. A size that rounds to the current cluster count keeps every entry;
    // any other discards them all. Returns false, with the old table and its entries in
    // place, when the new size cannot be allocated.
    bool resize(std::int64_t mib);
    // Zeroes every cluster the search may use; lent clusters keep their contents.
    void clear();
    // Has the system supply all the table's memory now, the first time after the table is
    // sized, instead of one page at a time to the search that first writes it: a search
    // would otherwise run slower the larger the table. Entries and lent clusters keep their
    // contents. Only while no search runs; for moments a GUI waits for the engine anyway.
    void make_resident();

    std::uint64_t index(std::uint64_t key) const { return key & (size_in_clusters - 1); }
    bool is_usable(std::uint64_t cluster_index) const {
        return cluster_index > reserved.load(std::memory_order_relaxed);
    }

    std::optional<HashData> probe(std::uint64_t key) const;
    // Starts loading the cluster of `key` into the cache, so that a probe made a little later
    // finds it there instead of waiting for memory. A hint only: nothing in the table changes.
    void prefetch(std::uint64_t key) const {
        korvane::prefetch(memory.get() + std::size_t(index(key)));
    }
    // `data` already carries its date; `current_date` only decides which slot is replaced.
    void store(std::uint64_t key, HashData data, std::uint8_t current_date);
    // Permille of the sampled entries written in the search of `current_date`.
    int hashfull(std::uint8_t current_date) const;

    // Hands the first LentClusters clusters to an endgame table and returns their first
    // byte, or nullptr when the table is too small to spare them (the borrower must then
    // find storage of its own). The memory stays valid until the next reclaim or until a
    // resize replaces it, which also ends the lending; `generation` tells a borrower which.
    std::byte* lend();
    void reclaim() { reserved.store(0, std::memory_order_relaxed); }
    // Changes each time the cluster array is replaced.
    std::uint32_t generation() const { return memory_generation; }

    std::uint64_t cluster_count() const { return size_in_clusters; }
    std::uint64_t reserved_clusters() const { return reserved.load(std::memory_order_relaxed); }
    const HashCluster* clusters() const { return memory.get(); }

private:
    ClusterBlock memory;
    std::uint64_t size_in_clusters = 0;  // always a power of two
    // Clusters 0 .. reserved are not the search's. The search thread lends and reclaims while
    // the main thread may be counting occupancy, hence atomic.
    std::atomic<std::uint64_t> reserved{0};
    std::uint32_t memory_generation = 0;
    // No entry has been written, nor memory lent, since the clusters were last all zero:
    // clearing has nothing to do. Every search thread may clear it while storing.
    std::atomic<bool> untouched{true};
    // The system has supplied every page of the current block.
    bool resident = false;

    static int slot_to_replace(const HashCluster& cluster,
                               std::uint64_t key,
                               std::uint8_t current_date);
    bool allocate(std::uint64_t clusters);
};

}  // namespace korvane
