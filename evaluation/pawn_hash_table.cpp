#include "evaluation/pawn_hash_table.h"

#include <sstream>

namespace korvane {

PawnHashTable::PawnHashTable() : slots(new PawnEntry[Size]()) {}

const PawnEntry& PawnHashTable::probe(std::uint64_t key,
                                      Bitboard white_pawns,
                                      Bitboard black_pawns,
                                      const EvalParams& params) {
    if (key == current_entry.key)
        return current_entry;
    ++total_read_count;
    PawnEntry& slot = slots[std::uint32_t(key) & (Size - 1)];
    if (slot.key == key) {
        current_entry = slot;
        return current_entry;
    }
    if (slot.key == 0)
        ++first_read_count;
    else
        ++conflicting_read_count;
    current_entry = analyse_pawns(white_pawns, black_pawns, params);
    current_entry.key = key;
    slot = current_entry;
    return current_entry;
}

void PawnHashTable::clear() {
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
