#pragma once

// One pass over the pieces that records, per side and piece kind, the squares they attack,
// scores mobility, and derives the threat and check sets the piece and king terms read.
// Kinds are visited in a fixed order (knights, bishops, rooks, queens, White before Black)
// so that each kind can discount the squares guarded by cheaper enemy pieces, whose attack
// sets are complete by then.

#include <cstdint>

#include "board/chess_position.h"
#include "evaluation/eval_terms.h"
#include "evaluation/mobility_tables.h"

namespace korvane {

// Workspace rewritten by every evaluation; arrays are indexed by Side (black 0, white 1).
struct AttackInfo {
    Bitboard zone[2];             // the king's square and its neighbours
    Bitboard battlefield[2];      // the zone and the zone two ranks further from the own side
    Bitboard kind_att[2][6];      // union of the attacks of the side's men by kind, pawn to queen
    Bitboard all_att[2];          // every attacked square, pawns and king included
    Bitboard safe_queen[2];       // counted mobility squares of the side's queens
    Bitboard safe_check[2];       // of those, the squares from which a queen checks
    Bitboard threatened[2];       // attacked and undefended, or attacked by a cheaper piece
    std::int32_t mobility_mg[6];  // by kind, knight (2) to queen (5), White minus Black
    std::int32_t mobility_eg[6];

    Bitboard attacks_of_kind(Side side, int kind) const { return kind_att[side][kind]; }
};

// Fills `info` and writes the mobility, undefended, hanging, safe-queen-check and
// blocked-pawn terms.
void attack_pass(const ChessPosition& position,
                 const MobilityTables& mobility,
                 const EvalParams& params,
                 AttackInfo& info,
                 TermTable& terms);

// Pieces pinned to their own king, bishops hemmed in by their own pawns, and the
// opposite-coloured-bishops flag (its end-game half, scaled by the phase).
void evaluate_pinned(const ChessPosition& position, const EvalParams& params, TermTable& terms);
void evaluate_bad_bishop(const ChessPosition& position, TermTable& terms);
void evaluate_opposite_bishops(const ChessPosition& position, TermTable& terms);

}  // namespace korvane
