#pragma once

// Static exchange evaluation: what a capture (or promotion) wins once both sides have made
// every profitable recapture on its square, found without a search.
//
// The move itself is made on the board part of the position alone with board_make and
// board_unmake, so keys, states and material stay untouched; the recaptures are played out
// on the occupancy, each side always recapturing with its least valuable attacker (lowest
// square within a kind). Attack sets are taken on the occupancy of the moment, so a slider
// behind a piece that has captured joins in by itself. Either side may stop capturing when going on
// would lose; capturing a king ends the exchange with a prohibitive value, so a king never
// recaptures onto a defended square.

#include "board/attack_tables.h"
#include "board/board_position.h"
#include "board/chess_position.h"

namespace korvane {

// The value of taking a king inside an exchange.
inline constexpr int KingCaptureValue = 32000;

// Material balance in centipawns for the side making m, after the best sequence of
// recaptures; negative when m loses material. m must be legal in the position.
int see_move(BoardPosition& board, const AttackTables& attacks, Move m);
inline int see_move(ChessPosition& position, Move m) {
    return see_move(position.board, *position.attacks, m);
}

// What the side to move can win, never less than 0, by starting captures on s when it may
// also decline. Throws std::logic_error when the side to move is neither white nor black.
int see(BoardPosition& board, const AttackTables& attacks, Square s);

// The least valuable piece of `side` attacking s with the current occupancy (pawn, knight,
// bishop, rook, queen, king; the lowest square within a kind), or NoSquare.
Square least_valuable_attacker(const BoardPosition& board,
                               const AttackTables& attacks,
                               Square s,
                               Side side);

// Material a promotion adds on top of whatever it captures.
int promotion_gain(MoveCode code);

}  // namespace korvane
