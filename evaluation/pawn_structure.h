#pragma once

// The analysis of one pawn configuration: weak pawns, islands, passed pawns and the sets the
// king and rook terms read. It depends on the two pawn sets alone, which is what lets the
// pawn hash table cache it for every position with the same pawns.

#include <cstdint>

#include "board/bitboard.h"
#include "evaluation/eval_params.h"

namespace korvane {

struct PawnEntry {
    std::uint64_t key = 0;  // pawn key of the configuration; 0 marks an empty slot
    Bitboard passed_w = 0;  // without the rear pawns of doubled, non-isolated pairs
    Bitboard passed_b = 0;
    Bitboard behind_passed_w = 0;  // squares strictly behind the passers on their files
    Bitboard behind_passed_b = 0;
    Bitboard square_zone_w = 0;  // where the enemy king catches every passer of this side
    Bitboard square_zone_b = 0;
    Bitboard unsupported_w = 0;  // pawns no own pawn can ever defend
    Bitboard unsupported_b = 0;
    Bitboard no_pawn_files_w = 0;  // every square of the files holding no pawn of the side
    Bitboard no_pawn_files_b = 0;
    double pawn_mg = 0;  // centipawns, White's point of view
    double pawn_eg = 0;
    double passer_bonus = 0;  // connected and protected passers, scaled per phase later
};

// Everything except the key. Pure function of the two pawn sets and the weights; the
// all-zero entry when there are no pawns at all.
PawnEntry analyse_pawns(Bitboard white_pawns, Bitboard black_pawns, const EvalParams& params);

}  // namespace korvane
