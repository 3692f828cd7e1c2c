/*
 * Turns a position with known material into a centipawn value from White's point of view.
 * recognise picks a helper by ending kind; apart from bishop_pawn, the helpers find the side with
 * the extra material, score the kings' placement from its side and apply its sign last. Those that
 * track a single pawn first mirror the squares so that it moves up the board, which lets fixed
 * squares and offsets serve both colours. Nothing is kept between calls.
 */
#include "evaluation/endgame_recognisers.h"

#include <cmath>

#include "evaluation/square_sets.h"

namespace korvane {

namespace {

// Squares count along the ranks from a1 = 0, so adding 8 is one step up the board and a8 is 7 * 8.
constexpr Square A8 = 56;

// 0 on the edge, 1 on the second ring, 2 on the third, 3 on the four centre squares.
int ring_of(Square s) {
    const Bitboard b = square_bb[s];
    if (b & EdgeSquares)
        return 0;
    if (b & Ring2)
        return 1;
    return (b & Ring3) ? 2 : 3;
}

// The strong side owns the extra material; kings named from its point of view.
struct Sides {
    Side strong;
    int sign;  // +1 when White is strong
    Square strong_king;
    Square weak_king;
};

Sides sides(const ChessPosition& pos, Side strong) {
    // Side is 0 or 1, so strong ^ 1 is the opponent.
    return {strong, strong == white ? 1 : -1, pos.king_square(strong), pos.king_square(strong ^ 1)};
}

// The side owning any man of the given kind.
Side owner_of(const ChessPosition& pos, int kind) {
    // Only White is looked up: Black is also the answer when nobody owns the kind, and White when
    // both sides do. The result therefore means something only for a kind that one side alone has.
    return pos.pieces(make_piece(white, kind)) ? white : black;
}

bool same_colour(Bitboard two_squares) {
    return (two_squares & LightSquares) == two_squares
           || (two_squares & DarkSquares) == two_squares;
}

int two_bishops(const ChessPosition& pos) {
    const Sides s = sides(pos, owner_of(pos, bishop));
    // Two bishops on squares of one colour cannot force mate, so the ending is level.
    if (same_colour(pos.pieces(make_piece(s.strong, bishop))))
        return 0;
    const int m1 = nearest_distance(s.strong_king, Centre16 | KnightRingSquares, 8);
    const int m2 = nearest_distance(s.weak_king, Centre4, 8);
    const int m3 = nearest_distance(s.weak_king, CornerSquares, 8);
    // Bringing up the strong king counts most, 100 a step; driving the weak king from the centre
    // and into a corner counts 10 a step. With m1 = 0, the weak king on a8 and the strong king two
    // squares away, v is 600 + 30 - 0 - 2 = 628.
    const int v = 600 - 100 * m1 + 10 * m2 - 10 * m3 - square_distance(s.weak_king, s.strong_king);
    return s.sign * v;
}

int bishop_knight(const ChessPosition& pos) {
    const Sides s = sides(pos, owner_of(pos, bishop));
    constexpr int Base[4] = {660, 640, 620, 600};
    const Bitboard bishop_bb = pos.pieces(make_piece(s.strong, bishop));
    // Mate can be forced only in a corner of the bishop's colour, so only those two corners
    // attract. With a light-squared bishop and the kings two apart, a weak king on a8 gives 660 -
    // 0 - 2 = 658, but on a1 only 660 - 70 - 2 = 588.
    const Bitboard corners = (bishop_bb & LightSquares) ? LightCorners : DarkCorners;
    const int m = nearest_distance(s.weak_king, corners, 8);
    const int v = Base[ring_of(s.weak_king)] - 10 * m - square_distance(s.weak_king, s.strong_king);
    return s.sign * v;
}

int two_knights(const ChessPosition& pos) {
    const Sides s = sides(pos, owner_of(pos, knight));
    // Two knights cannot force mate against a bare king, so the value stays at 0 unless the king
    // already stands in a corner.
    const int v = (square_bb[s.weak_king] & CornerSquares) ? 100 : 0;
    return s.sign * v;
}

// Squares seen with the pawn's side moving up the board and the pawn on files a to d.
struct Normalised {
    bool flip_ranks;
    bool flip_files;

    Square operator()(Square s) const {
        if (flip_ranks)
            s = flip_rank(s);
        return flip_files ? flip_file(s) : s;
    }
};

Normalised normalise(Side pawn_side, Square pawn_square) {
    Normalised n{pawn_side == black, false};
    // flip_files is still false here, so n only mirrors the rank and the file tested is the real
    // one. A black pawn on g4 becomes g5 and then b5.
    n.flip_files = file_of(n(pawn_square)) >= 4;
    return n;
}

int bishop_pawn(const ChessPosition& pos, double general_score) {
    const Side strong = owner_of(pos, pawn);
    const Square pawn_sq = lowest_square(pos.pieces(make_piece(strong, pawn)));
    const Normalised n = normalise(strong, pawn_sq);
    const Square bishop_sq = n(lowest_square(pos.pieces(make_piece(strong, bishop))));
    const Square weak_king = n(pos.king_square(strong ^ 1));
    // The pawn's queening corner is now a8, a light square, which a dark-squared bishop can never
    // cover. The colour must be read after mirroring, since each single flip swaps light and dark.
    const bool wrong_bishop = (square_bb[bishop_sq] & DarkSquares) != 0;
    if (file_of(n(pawn_sq)) == 0 && square_distance(weak_king, A8) <= 1 && wrong_bishop)
        return 0;
    return int(general_score);
}

// The queen- or rook-only mates: the general score, plus a push of the weak king to the
// edge and of the strong king towards it.
int lone_major(const ChessPosition& pos, int kind, double general_score) {
    const Sides s = sides(pos, owner_of(pos, kind));
    constexpr int Bonus[4] = {1000, 900, 800, 0};
    // The general score may be negative when Black is strong, so its size is taken here and the
    // sign put back at the end. For Black with -950, the weak king on the edge and the kings two
    // apart, 950 + 1000 - 20 gives -1930.
    const int v = std::abs(int(general_score)) + Bonus[ring_of(s.weak_king)]
                  - 10 * square_distance(s.weak_king, s.strong_king);
    return s.sign * v;
}

int queen_vs_rook(const ChessPosition& pos) {
    const Sides s = sides(pos, owner_of(pos, queen));
    constexpr int Base[4] = {560, 540, 520, 500};
    const Square rook_sq = lowest_square(pos.pieces(make_piece(s.strong ^ 1, rook)));
    // A rook far from its king is easier to win, so that distance adds to the value. Both
    // distances together shift it by less than the 20 points between rings, so driving the king
    // outward comes first.
    const int v = Base[ring_of(s.weak_king)] + square_distance(s.weak_king, rook_sq)
                  - square_distance(s.weak_king, s.strong_king);
    return s.sign * v;
}

int king_pawn(const ChessPosition& pos) {
    const Sides s = sides(pos, owner_of(pos, pawn));
    const Square raw_pawn = lowest_square(pos.pieces(make_piece(s.strong, pawn)));
    const Normalised n = normalise(s.strong, raw_pawn);
    const Square p = n(raw_pawn);
    const Square attacker = n(s.strong_king);
    const Square defender = n(s.weak_king);
    const bool attacker_to_move = pos.side_to_move() == s.strong;
    const int rank = rank_of(p);

    if (file_of(p) == 0) {
        // For a rook pawn only the defender's distance to the queening corner counts: 0 on a8 or
        // beside it, at most 7 elsewhere.
        const int d = square_distance(defender, A8);
        return s.sign * (d == 1 ? 0 : d);
    }
    // (reach, base) by the pawn's rank: the defender in reach of the pawn holds the draw.
    constexpr int Reach[8] = {0, 5, 5, 4, 3, 2, 1, 0};
    constexpr int Base[8] = {0, 300, 300, 400, 500, 600, 700, 0};
    const int defender_gap = square_distance(defender, p);
    // The defender must be to move, within reach and strictly nearer than the attacker. With the
    // pawn on d4 the reach is 4, so a defender 3 away against an attacker 4 away draws.
    if (defender_gap <= Reach[rank] && defender_gap < square_distance(attacker, p)
        && !attacker_to_move)
        return 0;
    // From the seventh rank p + 16 would leave the board, so the last-rank squares diagonally
    // ahead are tested instead. The a-file has already returned and mirroring excludes e to h, so
    // p + 7 and p + 9 cannot wrap to another rank.
    if (rank == 6) {
        if (defender == p + 9 || defender == p + 7)
            return 0;
    } else {
        if (defender == p + 8 || defender == p + 16)
            return 0;
        // The kings face each other with one square between them and the attacker must give way:
        // pawn d3, attacker d4, defender d6.
        if (rank <= 3 && attacker == p + 8 && defender == p + 24 && attacker_to_move)
            return 0;
    }
    return s.sign * (Base[rank] + defender_gap);
}

int rook_pawn_vs_rook(const ChessPosition& pos) {
    const Sides s = sides(pos, owner_of(pos, pawn));
    const Normalised n{s.strong == black, false};
    const Square p = n(lowest_square(pos.pieces(make_piece(s.strong, pawn))));
    const Square attacker = n(s.strong_king);
    const Square defender = n(s.weak_king);
    const int rank = rank_of(p);
    const Square target = make_square(file_of(p), rank == 1 ? 6 : 7);
    const int steps = rank == 1 ? 5 : 7 - rank;
    // Positive when the pawn outruns the defending king. For a pawn on e5 and a defender on a4, 4
    // - 3 = 1; with the attacker beside the pawn, v is 100 - 10 + 10 = 100. The floor of 10 keeps
    // a small plus for the pawn's side.
    const int m = square_distance(defender, target) - steps;
    const int x = 100 * m - 10 * square_distance(attacker, p);
    const int v = x + 10 > 10 ? x + 10 : 10;
    return s.sign * v;
}

int side_sign(Side side) { return side == white ? 1 : -1; }

}  // namespace

int recognise(EndgameKind kind, const ChessPosition& pos, double general_score) {
    switch (kind) {
    case EndgameKind::two_bishops: return two_bishops(pos);
    case EndgameKind::bishop_knight: return bishop_knight(pos);
    case EndgameKind::two_knights: return two_knights(pos);
    case EndgameKind::bishop_pawn: return bishop_pawn(pos, general_score);
    case EndgameKind::queen_vs_rook: return queen_vs_rook(pos);
    case EndgameKind::queen: return lone_major(pos, queen, general_score);
    case EndgameKind::rook: return lone_major(pos, rook, general_score);
    case EndgameKind::king_pawn: return king_pawn(pos);
    case EndgameKind::rook_pawn_vs_rook: return rook_pawn_vs_rook(pos);
    // The minor piece identifies the stronger side here; both sides have a rook, so owner_of would
    // answer White for that kind whoever is better.
    case EndgameKind::rook_bishop_vs_rook: return 30 * side_sign(owner_of(pos, bishop));
    case EndgameKind::rook_knight_vs_rook: return 30 * side_sign(owner_of(pos, knight));
    case EndgameKind::rook_bishop_vs_rook_pawn:
    case EndgameKind::rook_knight_vs_rook_pawn: return 30 * side_sign(owner_of(pos, pawn));
    case EndgameKind::rook_bishop_vs_rook_two_pawns:
    case EndgameKind::rook_knight_vs_rook_two_pawns: return 60 * side_sign(owner_of(pos, pawn));
    default: return 0;
    }
}

}  // namespace korvane
