#include "tree_search/see.h"

#include <stdexcept>

#include "board/make_move.h"

namespace korvane {

namespace {

// The piece promoted to replaces the pawn: its value less the pawn's.
constexpr int QueenPromotionGain = 800;
constexpr int RookPromotionGain = 400;
constexpr int MinorPromotionGain = 200;

// Squares from which a pawn of `side` attacks s.
Bitboard pawn_attack_sources(Square s, Side side) {
    const Bitboard target = square_bb[s];
    if (side == white)
        return ((target >> 7) & NotFileA) | ((target >> 9) & NotFileH);
    return ((target << 7) & NotFileH) | ((target << 9) & NotFileA);
}

Bitboard attackers_of_kind(const BoardPosition& board,
                           const AttackTables& attacks,
                           Square s,
                           Side side,
                           int kind) {
    const Bitboard own = board.pieces[make_piece(side, kind)];
    switch (kind) {
    case pawn: return own & pawn_attack_sources(s, side);
    case knight: return own & attacks.knight_attacks(s);
    case bishop: return own & attacks.bishop_attacks(s, board.occupancy);
    case rook: return own & attacks.rook_attacks(s, board.occupancy);
    case queen: return own & attacks.queen_attacks(s, board.occupancy);
    default: return own & attacks.king_attacks(s);
    }
}

}  // namespace

int promotion_gain(MoveCode code) {
    switch (code) {
    case MoveCode::promo_queen: return QueenPromotionGain;
    case MoveCode::promo_rook: return RookPromotionGain;
    case MoveCode::promo_bishop:
    case MoveCode::promo_knight: return MinorPromotionGain;
    default: return 0;
    }
}

Square least_valuable_attacker(const BoardPosition& board,
                               const AttackTables& attacks,
                               Square s,
                               Side side) {
    for (int kind = pawn; kind <= king; ++kind) {
        const Bitboard found = attackers_of_kind(board, attacks, s, side, kind);
        if (found)
            return lowest_square(found);
    }
    return NoSquare;
}

int see(BoardPosition& board, const AttackTables& attacks, Square s) {
    const Side side = board.side_to_move;
    if (side != white && side != black)
        throw std::logic_error("Analysis::see   side to move is corrupt");
    const Square from = least_valuable_attacker(board, attacks, s, side);
    if (from == NoSquare)
        return 0;
    const Piece victim = board.squares[s];
    if (piece_kind(victim) == king)
        return KingCaptureValue;
    // A pawn that recaptures on its last rank stays a pawn here: no promotion gain.
    const Move capture(from, s, MoveCode::normal_move, board.squares[from], victim);
    const int value = piece_abs_value(victim);
    board_make(board, capture);
    const int reply = see(board, attacks, s);
    board_unmake(board, capture);
    return value > reply ? value - reply : 0;
}

int see_move(BoardPosition& board, const AttackTables& attacks, Move m) {
    const int value = piece_abs_value(m.capture()) + promotion_gain(m.code());
    board_make(board, m);
    const int reply = see(board, attacks, m.to());
    board_unmake(board, m);
    return value - reply;
}

}  // namespace korvane
