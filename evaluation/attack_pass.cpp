/*
 * Builds the attack sets of both sides and derives mobility, undefended and hanging men, queen
 * checks and blocked pawns from them. Pawns come first, then knights, bishops, rooks and queens,
 * because a piece's mobility leaves out squares guarded by cheaper enemy pieces, whose sets must
 * be filled by then. The kings' surroundings join the attack totals before the threatened men are
 * worked out. Separate functions score pinned men, bad bishops and opposite bishops from the
 * position alone. Differences between the sides are taken from White's point of view.
 */
#include "evaluation/attack_pass.h"

#include "evaluation/square_sets.h"

namespace korvane {

namespace {

// Attacks of one piece of kind Kind on s. Sliders look through friendly sliders that move
// the same way, since those add to the same line of attack.
template <int Kind>
Bitboard piece_attacks(const AttackTables& t, Square s, Bitboard occupancy, const Bitboard* own) {
    // A rook on a1 behind its own rook on a4 thus reaches beyond a4. Enemy pieces still block, as
    // only the side's own sets are removed. The queen looks through rooks on straight lines and
    // through bishops on diagonals, and through other queens on both.
    if constexpr (Kind == knight)
        return t.knight_attacks(s);
    else if constexpr (Kind == bishop)
        return t.bishop_attacks(s, occupancy & ~own[queen]);
    else if constexpr (Kind == rook)
        return t.rook_attacks(s, occupancy & ~(own[rook] | own[queen]));
    else
        return t.rook_attacks(s, occupancy & ~(own[queen] | own[rook]))
               | t.bishop_attacks(s, occupancy & ~(own[queen] | own[bishop]));
}

// Squares a piece of kind Kind does not count: its own pawns and whatever a cheaper enemy
// piece guards.
template <int Kind>
Bitboard excluded_squares(const AttackInfo& a, Side them, Bitboard own_pawns) {
    // The tests rely on the kinds being numbered in ascending value. A rook leaves out squares
    // held by pawns, knights and bishops, but still counts those held only by an enemy rook, queen
    // or king.
    Bitboard guarded = a.kind_att[them][pawn];
    if constexpr (Kind >= rook)
        guarded |= a.kind_att[them][knight] | a.kind_att[them][bishop];
    if constexpr (Kind == queen)
        guarded |= a.kind_att[them][rook];
    return own_pawns | guarded;
}

// A side's piece sets indexed by kind: the board's own array from the side's first code.
const Bitboard* side_pieces(const ChessPosition& pos, Side side) {
    // Works because a side's piece codes are its first code plus the kind, so own[rook] is that
    // side's rooks.
    return pos.board.pieces + make_piece(side, 0);
}

// Keeps two sets per piece: the full attacks feed the attack maps, while the counted squares feed
// mobility and, for queens, the checking squares. A rook attacking 10 squares, 2 with own pawns
// and 3 others guarded by cheaper pieces, is looked up with n = 5.
template <int Kind, Side Us>
void visit_kind(const ChessPosition& pos,
                const MobilityTables& mobility,
                const Bitboard* own,
                AttackInfo& a) {
    constexpr Side Them = Us ^ 1;
    constexpr int Sign = Us == white ? 1 : -1;
    const AttackTables& tables = *pos.attacks;
    const Bitboard occupancy = pos.occupancy();
    const Bitboard excluded = excluded_squares<Kind>(a, Them, own[pawn]);
    Bitboard kind_attacks = 0;
    Bitboard counted_union = 0;
    std::int32_t mg = 0;
    std::int32_t eg = 0;
    for (Bitboard b = own[Kind]; b;) {
        const Square s = pop_lowest(b);
        const Bitboard attacks = piece_attacks<Kind>(tables, s, occupancy, own);
        const Bitboard counted = attacks & ~excluded;
        // A queen may count 27 squares; the other pieces at most 14.
        const int n = Kind == queen ? pop_count(counted) : pop_count_max15(counted);
        kind_attacks |= attacks;
        counted_union |= counted;
        mg += mobility.mg[Kind][n];
        eg += mobility.eg[Kind][n];
    }
    a.all_att[Us] |= kind_attacks;
    // Both sides add into the same cell, Black with a minus sign, so the cells must be zero before
    // the first visit. White 30 and Black 20 leave 10.
    a.mobility_mg[Kind] += Sign * mg;
    a.mobility_eg[Kind] += Sign * eg;
    a.kind_att[Us][Kind] = kind_attacks;
    // Assigned even when the side has no queen, which leaves an empty set and therefore no checks.
    if constexpr (Kind == queen)
        a.safe_queen[Us] = counted_union;
}

void king_surroundings(const ChessPosition& pos, AttackInfo& a) {
    const Bitboard wk = pos.pieces(white_king);
    const Bitboard bk = pos.pieces(black_king);
    a.zone[white] = king_zone(wk);
    a.zone[black] = king_zone(bk);
    // A shift by 16 moves the zone two ranks towards the opponent, up for White and down for
    // Black; what passes the board's edge drops out.
    a.battlefield[white] = a.zone[white] | (a.zone[white] << 16);
    a.battlefield[black] = a.zone[black] | (a.zone[black] >> 16);
}

// A man is threatened if it is attacked and not defended, or if a cheaper piece attacks it,
// defended or not. A defended rook attacked by a bishop counts; a defended knight attacked by a
// rook does not. The sets are united, so a man meeting both conditions counts once.
Bitboard threatened_men(const Bitboard* own, Bitboard own_men, const AttackInfo& a, Side us) {
    const Side them = us ^ 1;
    const Bitboard minors_attackers = a.kind_att[them][pawn];
    const Bitboard rook_attackers =
        minors_attackers | a.kind_att[them][knight] | a.kind_att[them][bishop];
    const Bitboard queen_attackers = rook_attackers | a.kind_att[them][rook];
    return (own_men & a.all_att[them] & ~a.all_att[us])
           | ((own[knight] | own[bishop]) & minors_attackers) | (own[rook] & rook_attackers)
           | (own[queen] & queen_attackers);
}

void write_attack_terms(const ChessPosition& pos,
                        const EvalParams& params,
                        const AttackInfo& a,
                        TermTable& terms) {
    terms[Term::knight_mobility] = {a.mobility_mg[knight], a.mobility_eg[knight]};
    terms[Term::bishop_mobility] = {a.mobility_mg[bishop], a.mobility_eg[bishop]};
    terms[Term::rook_mobility] = {a.mobility_mg[rook], a.mobility_eg[rook]};
    terms[Term::queen_mobility] = {a.mobility_mg[queen], a.mobility_eg[queen]};

    const Bitboard white_men = pos.occupancy_of(white);
    const Bitboard black_men = pos.occupancy_of(black);
    // Black's count comes first because a loose man is a drawback for its owner: three black and
    // one white give +2 for White.
    const int undefended =
        pop_count(black_men & ~a.all_att[black]) - pop_count(white_men & ~a.all_att[white]);
    terms.set_weighted(Term::undefended_pieces, undefended, params[Param::undefended_piece_weight]);

    const int hanging = pop_count(a.threatened[black]) - pop_count(a.threatened[white]);
    terms.set_weighted(Term::hanging_pieces, hanging, params[Param::hanging_piece_weight]);

    // Here White's count comes first, since a possible check is an advantage to the side that has
    // it.
    const int checks = pop_count(a.safe_check[white]) - pop_count(a.safe_check[black]);
    terms.set_weighted(Term::safe_queencheck, checks, params[Param::safe_queencheck_weight]);

    const Bitboard occupancy = pos.occupancy();
    // Each pawn set is moved one rank forward, and a man of either colour on that square blocks
    // the pawn.
    const int blocked = pop_count(shift_south(pos.pieces(black_pawn)) & occupancy)
                        - pop_count(shift_north(pos.pieces(white_pawn)) & occupancy);
    terms.set_weighted(Term::blocked_pawns, blocked, params[Param::blocked_pawn_weight]);
}

}  // namespace

void attack_pass(const ChessPosition& pos,
                 const MobilityTables& mobility,
                 const EvalParams& params,
                 AttackInfo& a,
                 TermTable& terms) {
    const Bitboard* w = side_pieces(pos, white);
    const Bitboard* b = side_pieces(pos, black);
    king_surroundings(pos, a);

    a.kind_att[white][pawn] = white_pawn_attacks(w[pawn]);
    a.kind_att[black][pawn] = black_pawn_attacks(b[pawn]);
    // Plain assignment discards what an earlier pass left in the totals, which the visits then
    // only add to.
    a.all_att[white] = a.kind_att[white][pawn];
    a.all_att[black] = a.kind_att[black][pawn];
    for (int kind = knight; kind <= queen; ++kind) {
        a.mobility_mg[kind] = 0;
        a.mobility_eg[kind] = 0;
    }

    // Both colours finish a kind before the next one starts: white rooks need the sets of the
    // black knights and bishops, and black rooks those of the white ones.
    visit_kind<knight, white>(pos, mobility, w, a);
    visit_kind<knight, black>(pos, mobility, b, a);
    visit_kind<bishop, white>(pos, mobility, w, a);
    visit_kind<bishop, black>(pos, mobility, b, a);
    visit_kind<rook, white>(pos, mobility, w, a);
    visit_kind<rook, black>(pos, mobility, b, a);
    visit_kind<queen, white>(pos, mobility, w, a);
    visit_kind<queen, black>(pos, mobility, b, a);

    // A queen checks from the squares a queen on the king's square would attack.
    const AttackTables& tables = *pos.attacks;
    const Bitboard occupancy = pos.occupancy();
    const Square wk = lowest_square(w[king]);
    const Square bk = lowest_square(b[king]);
    // The queen's squares already exclude those guarded by enemy pawns, knights, bishops and
    // rooks; squares guarded by the enemy king or queen remain.
    a.safe_check[white] = a.safe_queen[white] & tables.queen_attacks(bk, occupancy);
    a.safe_check[black] = a.safe_queen[black] & tables.queen_attacks(wk, occupancy);

    // The king's own square is taken out so that he does not count as his own defender. This must
    // precede threatened_men, which reads the totals of both sides.
    a.all_att[white] |= a.zone[white] & ~w[king];
    a.all_att[black] |= a.zone[black] & ~b[king];

    a.threatened[white] = threatened_men(w, pos.occupancy_of(white), a, white);
    a.threatened[black] = threatened_men(b, pos.occupancy_of(black), a, black);
    write_attack_terms(pos, params, a, terms);
}

void evaluate_pinned(const ChessPosition& pos, const EvalParams& params, TermTable& terms) {
    // Most positions pin nothing; then both counts are 0 without counting.
    const Bitboard pinned = pos.state().pinned;
    // The pinned set holds men of both colours, so each side's share is cut out first. Two pinned
    // black men and one white give +1.
    const int n = pinned ? pop_count(pinned & pos.occupancy_of(black))
                               - pop_count(pinned & pos.occupancy_of(white))
                         : 0;
    terms.set_weighted(Term::pinned_pieces, n, params[Param::pinned_piece_weight]);
}

namespace {

// Own pawns on the colour of a side's only bishop; 0 with two bishops or none.
int pawns_on_bishop_colour(Bitboard bishops, Bitboard pawns) {
    if (bishops == 0 || more_than_one(bishops))
        return 0;
    // One bishop is left at this point, so a single test settles its colour. A light-squared
    // bishop with three pawns on light squares and two on dark gives 3.
    const Bitboard colour = (bishops & LightSquares) ? LightSquares : DarkSquares;
    return pop_count(pawns & colour);
}

}  // namespace

void evaluate_bad_bishop(const ChessPosition& pos, TermTable& terms) {
    // Black's count minus White's, so pawns hampering Black's bishop raise the score.
    const int c = pawns_on_bishop_colour(pos.pieces(black_bishop), pos.pieces(black_pawn))
                  - pawns_on_bishop_colour(pos.pieces(white_bishop), pos.pieces(white_pawn));
    terms.set_centipawns(Term::bad_bishop, c);
}

void evaluate_opposite_bishops(const ChessPosition& pos, TermTable& terms) {
    // One bishop each (white and black sets never overlap), on squares of both colours.
    const Bitboard wb = pos.pieces(white_bishop);
    const Bitboard bb = pos.pieces(black_bishop);
    const Bitboard bishops = wb | bb;
    // If the two bishops shared a square colour, masking with that colour would leave the set
    // unchanged; both comparisons differ only when there is one on each.
    const bool opposite = wb != 0 && !more_than_one(wb) && bb != 0 && !more_than_one(bb)
                          && (bishops & LightSquares) != bishops
                          && (bishops & DarkSquares) != bishops;
    // Cleared first, so a position without such bishops keeps no earlier value and the middlegame
    // part stays 0.
    terms[Term::opposite_colored_bishops] = {};
    // Multiplying before dividing keeps the fraction: a phase of 512 gives half of
    // EvalUnitsPerCentipawn, where 512 / 1024 alone would be 0.
    if (opposite)
        terms[Term::opposite_colored_bishops].eg = EvalUnitsPerCentipawn * pos.phase() / 1024;
}

}  // namespace korvane
