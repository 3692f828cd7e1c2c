#include "evaluation/pawn_hash_table.h"

#include <sstream>

namespace korvane {

PawnHashTable::PawnHashTable() : slots(new PawnEntry[Size]()), current_entry(&kept) {}

// A slot is only ever rewritten by a probe, which then makes it the current entry, so the
// current entry always holds the configuration of the last probe.
const PawnEntry& PawnHashTable::probe(std::uint64_t key,
                                      Bitboard white_pawns,
                                      Bitboard black_pawns,
                                      const EvalParams& params) {
    if (key == current_entry->key)
        return *current_entry;
    ++total_read_count;
    PawnEntry& slot = slots[std::uint32_t(key) & (Size - 1)];
    current_entry = &slot;
    if (slot.key == key)
        return slot;
    if (slot.key == 0)
        ++first_read_count;
    else
        ++conflicting_read_count;
    slot = analyse_pawns(white_pawns, black_pawns, params);
    slot.key = key;
    return slot;
}

void PawnHashTable::clear() {
    kept = *current_entry;
    current_entry = &kept;
    for (std::uint32_t i = 0; i < Size; ++i)
        slots[i] = PawnEntry{};
}

std::string PawnHashTable::stats() const {
    std::uint32_t used = 0;
    for (std::uint32_t i = 0; i < Size; ++i)
        used += slots[i].key != 0;
    std::ostringstream text;
    text.precision(3);
    text << "PawnHashTable::stats() usage: " << 100.0 * used / Size << "%"
         << "  first pht reads: " << first_read_count << "  "
         << "  conflicting pht reads: " << conflicting_read_count
         << "  total reads: " << total_read_count << "\n";
    return text.str();
}

}  // namespace korvane
