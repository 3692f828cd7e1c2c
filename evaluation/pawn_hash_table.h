#pragma once

// Cache of pawn analyses keyed by the pawn key. A one-entry cache (the current entry) sits in
// front of the table: inside a search the pawns change far less often than the pieces, so
// most evaluations do not even probe. Slots are always replaced; an empty slot has key 0,
// which is also the key of every pawnless position, so those are served by the all-zero
// entry without analysis.

#include <cstdint>
#include <memory>
#include <string>

#include "evaluation/pawn_structure.h"
#include "platform/prefetch.h"

namespace korvane {

class PawnHashTable {
public:
    static constexpr std::uint32_t Size = 16384;

    PawnHashTable();
    // The current entry may point into the table itself.
    PawnHashTable(const PawnHashTable&) = delete;
    PawnHashTable& operator=(const PawnHashTable&) = delete;

    // The analysis of the given pawns, whose pawn key is `key`.
    const PawnEntry& probe(std::uint64_t key,
                           Bitboard white_pawns,
                           Bitboard black_pawns,
                           const EvalParams& params);

    // A hint that the slot of `key` will be probed soon: starts loading both ends of it.
    void prefetch(std::uint64_t key) const {
        const PawnEntry* slot = &slots[std::uint32_t(key) & (Size - 1)];
        korvane::prefetch(slot);
        korvane::prefetch(reinterpret_cast<const char*>(slot + 1) - 1);
    }

    // Empties every slot; the counters and the current entry stay.
    void clear();

    const PawnEntry& current() const { return *current_entry; }
    std::uint64_t first_reads() const { return first_read_count; }
    std::uint64_t conflicting_reads() const { return conflicting_read_count; }
    std::uint64_t total_reads() const { return total_read_count; }

    // One diagnostic line: slot usage and the three counters.
    std::string stats() const;

private:
    std::unique_ptr<PawnEntry[]> slots;
    // The entry of the last probe: the slot it was found in or written to, so that a probe
    // copies nothing. clear() moves it to `kept` before the slots are emptied.
    const PawnEntry* current_entry;
    PawnEntry kept;
    std::uint64_t first_read_count = 0;        // probes that found an empty slot
    std::uint64_t conflicting_read_count = 0;  // probes that found another configuration
    std::uint64_t total_read_count = 0;
};

}  // namespace korvane
