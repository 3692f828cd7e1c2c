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

struct Attacker {
    Square square = NoSquare;
    int kind = 0;
};

// Every man attacking s as the exchange goes on. Pawns, knights and kings attack s whatever
// the occupancy, so they are found once; the sliders are found again on each occupancy.
class AttackersOfSquare {
public:
    AttackersOfSquare(const BoardPosition& position, const AttackTables& tables, Square target)
        : board(position), attacks(tables), s(target) {
        const Bitboard* p = board.pieces;
        fixed = (p[white_pawn] & pawn_attack_sources(s, white))
                | (p[black_pawn] & pawn_attack_sources(s, black))
                | ((p[white_knight] | p[black_knight]) & attacks.knight_attacks(s))
                | ((p[white_king] | p[black_king]) & attacks.king_attacks(s));
        diagonal = p[white_bishop] | p[black_bishop] | p[white_queen] | p[black_queen];
        straight = p[white_rook] | p[black_rook] | p[white_queen] | p[black_queen];
    }

    // The least valuable attacker of `side` among the men still on `occupancy`, the lowest
    // square within a kind.
    Attacker cheapest(Side side, Bitboard occupancy) const {
        const Bitboard all = ((fixed | (attacks.bishop_attacks(s, occupancy) & diagonal)
                               | (attacks.rook_attacks(s, occupancy) & straight))
                              & occupancy);
        if (!all)
            return {};
        for (int kind = pawn; kind <= king; ++kind) {
            const Bitboard found = all & board.pieces[make_piece(side, kind)];
            if (found)
                return {lowest_square(found), kind};
        }
        return {};
    }

private:
    const BoardPosition& board;
    const AttackTables& attacks;
    Square s;
    Bitboard fixed = 0;
    Bitboard diagonal = 0;
    Bitboard straight = 0;
};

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
    return AttackersOfSquare(board, attacks, s).cheapest(side, board.occupancy).square;
}

// The exchange is played out on a copy of the occupancy: a capturer leaves its square, and
// the square s stays occupied by whoever took last, which is all the attack sets of the
// following captures depend on. The gains are then settled from the last capture back,
// each side declining a capture that would lose.
int see(BoardPosition& board, const AttackTables& attacks, Square s) {
    Side side = board.side_to_move;
    if (side != white && side != black)
        throw std::logic_error("Analysis::see   side to move is corrupt");
    // Every capture takes a man off the board, so there are fewer than 64.
    int gains[64];
    int captures = 0;
    bool king_taken = false;
    Piece victim = board.squares[s];
    Bitboard occupancy = board.occupancy;
    const AttackersOfSquare attackers(board, attacks, s);
    for (;;) {
        const Attacker attacker = attackers.cheapest(side, occupancy);
        if (attacker.square == NoSquare)
            break;
        if (piece_kind(victim) == king) {
            king_taken = true;
            break;
        }
        gains[captures++] = piece_abs_value(victim);
        occupancy &= ~square_bb[attacker.square];
        victim = make_piece(side, attacker.kind);
        side ^= 1;
    }
    int result = king_taken ? KingCaptureValue : 0;
    while (captures > 0) {
        const int value = gains[--captures];
        result = value > result ? value - result : 0;
    }
    return result;
}

int see_move(BoardPosition& board, const AttackTables& attacks, Move m) {
    const int value = piece_abs_value(m.capture()) + promotion_gain(m.code());
    board_make(board, m);
    const int reply = see(board, attacks, m.to());
    board_unmake(board, m);
    return value - reply;
}

}  // namespace korvane
