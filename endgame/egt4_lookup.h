#pragma once

// Looking a game position up in an Egt4Pieces table. The tables hold their endings with
// the stronger pieces on the white side (and the queen and rook table its lone rook on the
// black side); the same endings with the colours reversed are looked up in the mirror
// image: ranks mirrored, white and black exchanged, the other side to move. The answer is
// mapped back onto the game board.

#include <optional>

#include "board/chess_position.h"
#include "endgame/egt4_pieces.h"

namespace korvane {

// The table's working position for a game position, square by square, and whether it is the
// mirror image. A piece the position lacks stands on NoSquare.
struct Egt4Lookup {
    Square white_king = NoSquare;
    Square black_king = NoSquare;
    Square piece1 = NoSquare;
    Square piece2 = NoSquare;
    Side side_to_move = white;
    bool mirrored = false;
};

// Nothing when the men do not fit the table's slots either as they stand or mirrored
// (pawns, other pieces, two men for one slot). When both fit (bare kings, or a lone
// piece that exists in either colour) the position is taken as it stands.
std::optional<Egt4Lookup> egt4_lookup(const Egt4Pieces& table, const ChessPosition& position);

// Ranks mirrored and colours exchanged; each is its own inverse.
constexpr Square mirror_square(Square s) { return s == NoSquare ? s : s ^ 56; }
constexpr Piece mirror_piece(Piece p) { return p == no_piece ? p : p ^ 8; }
Move mirror_move(Move m);

struct Egt4Answer {
    // The table's move on the game board (from, to, moving and captured piece, no check
    // bit); empty when the side to move is lost or has no move, so the caller searches.
    Move move;
    // From the side to move's point of view: 30000 - plies when it mates, plies - 30000
    // when it is mated, 0 for a draw.
    int score = 0;
};

// The answer of a complete table, or nothing when the table is not complete, the position
// does not fit it, the placement is one the table marks illegal, or castling rights remain
// (the table knows no castling, so its values would not hold). Never throws for a
// position set up by ChessPosition.
std::optional<Egt4Answer> egt4_probe(Egt4Pieces& table, const ChessPosition& position);

}  // namespace korvane
