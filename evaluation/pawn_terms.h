#pragma once

// The per-evaluation half of the pawn terms: the cached pawn entry combined with the rooks
// and kings of the position.

#include "board/chess_position.h"
#include "evaluation/eval_terms.h"
#include "evaluation/pawn_structure.h"

namespace korvane {

// Writes pawns, passed_pawns, rooks_on_open_files, rook_behind_passed_pawns and
// rule_of_the_square from the entry describing the position's pawns.
void evaluate_pawns(const ChessPosition& position,
                    const PawnEntry& entry,
                    const EvalParams& params,
                    TermTable& terms);

}  // namespace korvane
