#pragma once

// The material judgement: score and recognised endgame kind of a material signature, and the
// small cache that keeps the branchy score function off the per-node path. Both are pure
// functions of the signature, so a cache entry is valid for as long as it is kept.

#include <cstdint>
#include <memory>

#include "board/material_state.h"

namespace korvane {

// Material configurations with a recogniser of their own; 0 means none.
enum class EndgameKind : std::int32_t {
    none = 0,
    two_bishops = 1,
    bishop_knight = 2,
    two_knights = 3,
    bishop_pawn = 4,
    queen_vs_rook = 5,
    queen = 6,
    rook = 7,
    queen_vs_queen = 8,
    rook_vs_rook = 9,
    king_pawn = 10,
    rook_pawn_vs_rook = 11,
    rook_bishop_vs_rook = 12,
    rook_knight_vs_rook = 13,
    rook_bishop_vs_rook_pawn = 14,
    rook_knight_vs_rook_pawn = 15,
    rook_bishop_vs_rook_two_pawns = 16,
    rook_knight_vs_rook_two_pawns = 17,
};

// Material balance in centipawns from White's point of view.
int material_score(MaterialSignature signature);
EndgameKind endgame_kind(MaterialSignature signature);

// 4096 entries indexed by the low 12 bits of the material key; an entry is replaced whenever
// another signature maps to its slot. A zeroed entry is already right for bare kings.
class MaterialHashTable {
public:
    struct Entry {
        MaterialSignature signature;
        EndgameKind kind;
        std::int32_t score;
    };
    static_assert(sizeof(Entry) == 16);

    static constexpr std::uint32_t Size = 4096;

    MaterialHashTable();

    const Entry& probe(const MaterialState& material);

private:
    std::unique_ptr<Entry[]> entries;
};

}  // namespace korvane
