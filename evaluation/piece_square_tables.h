#pragma once

// Piece-square tables in eval units, indexed [piece code][square], one per game phase. Black
// rows are the negated rank mirrors of the white rows, so a sum over the board is already
// from White's point of view and the start position sums to zero. Row 0 (empty square) is
// zero so a board sum needs no emptiness test.

#include <array>
#include <cstdint>

#include "board/types.h"
#include "evaluation/eval_params.h"

namespace korvane {

struct PieceSquareTables {
    using Table = std::array<std::array<std::int32_t, 64>, PieceCodeCount>;

    Table mg{};
    Table eg{};

    // Rebuilds both tables from the weights. Idempotent.
    void expand(const EvalParams& params);

    // Sum over a board of 64 piece codes.
    TermScore board_sum(const Piece* board) const;
};

// The change of the running piece-square sum that making m causes, from White's point of
// view; the search adds it on make and subtracts it on unmake.
TermScore psq_delta(const PieceSquareTables& tables, Move m);

}  // namespace korvane
