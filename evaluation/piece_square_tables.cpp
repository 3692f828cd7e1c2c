/*
 * Turns the evaluation weights into one middle-game and one end-game value for every piece on
 * every square. Expansion fills the white rows first, from ring weights, rank steps and offsets in
 * centipawns, converting each finished sum to eval units. The black rows are then derived from
 * those results, so they must come second. Summing a board afterwards needs only lookups.
 */
#include "evaluation/piece_square_tables.h"

#include "evaluation/square_sets.h"

namespace korvane {

namespace {

double in(Bitboard set, Square s) { return (set & square_bb[s]) ? 1.0 : 0.0; }

// Weights of one ring-shaped table: centre, big centre, second ring, edge, rank step.
struct RingWeights {
    double centre;
    double big_centre;
    double ring;
    double edge;
    double rank_step;
};

// Offsets 0 to 4 from `first` fill the fields in declaration order, so reordering the fields would
// silently swap weights.
RingWeights ring_weights(const EvalParams& p, Param first) {
    return {p.at(first, 0), p.at(first, 1), p.at(first, 2), p.at(first, 3), p.at(first, 4)};
}

// Minor pieces lose the big-centre weight again on their home rank in the middle game,
// where standing there means not yet developed.
double ring_value(const RingWeights& w, Square s, bool home_rank_penalty) {
    // Centre4 lies inside Centre16, so e4 earns both weights. Rank1 lies outside it, so the
    // home-rank term below is a net deduction, not a cancellation.
    double v = w.centre * in(Centre4, s) + w.big_centre * in(Centre16, s);
    if (home_rank_penalty)
        v -= w.big_centre * in(Rank1, s);
    return v + w.ring * in(Ring2, s) + w.edge * in(EdgeSquares, s) + w.rank_step * rank_of(s);
}

std::int32_t units(double centipawns) { return std::int32_t(to_eval_units(centipawns)); }

void expand_white_rows(PieceSquareTables& t, const EvalParams& p) {
    const RingWeights knight = ring_weights(p, Param::knight_centre);
    const RingWeights bishop = ring_weights(p, Param::bishop_centre);
    const RingWeights rook = ring_weights(p, Param::rook_centre);
    const RingWeights queen_mg = ring_weights(p, Param::queen_mg_centre);
    const RingWeights queen_eg = ring_weights(p, Param::queen_eg_centre);
    for (Square s = 0; s < 64; ++s) {
        const double pawn_base = rank_of(s) * p[Param::pawn_rank_step];
        t.mg[white_pawn][s] = units(pawn_base * p[Param::pawn_mg_scale] - p[Param::pawn_mg_offset]);
        t.eg[white_pawn][s] = units(pawn_base * p[Param::pawn_eg_scale] - p[Param::pawn_eg_offset]);

        t.mg[white_knight][s] = units(ring_value(knight, s, true) - p[Param::knight_offset]);
        t.eg[white_knight][s] = units(ring_value(knight, s, false) - p[Param::knight_offset]);
        t.mg[white_bishop][s] = units(ring_value(bishop, s, true) - p[Param::bishop_offset]);
        t.eg[white_bishop][s] = units(ring_value(bishop, s, false) - p[Param::bishop_offset]);
        t.mg[white_rook][s] = units(ring_value(rook, s, false) - p[Param::rook_offset]);
        // The rook has one weight set for both phases, so this copy relies on the line above.
        t.eg[white_rook][s] = t.mg[white_rook][s];
        t.mg[white_queen][s] = units(ring_value(queen_mg, s, false) - p[Param::queen_mg_offset]);
        t.eg[white_queen][s] = units(ring_value(queen_eg, s, false) - p[Param::queen_eg_offset]);

        // The middle-game king wants to stay home; the end-game king wants the centre and,
        // a little, the enemy half.
        const double home = 8 - rank_of(s);
        // Centre4 squares also count as Centre16: e4 gets 20 + 10 = 30, and e5 gets 32 with the
        // upper-half bonus.
        const double central = 20 * in(Centre4, s) + 10 * in(Centre16, s) + 5 * in(Ring2, s)
                               + 1 * in(EdgeSquares, s) + 2 * in(UpperHalf, s);
        t.mg[white_king][s] = units(home * p[Param::king_mg_scale]);
        t.eg[white_king][s] = units(central * p[Param::king_eg_scale]);
    }
}

}  // namespace

void PieceSquareTables::expand(const EvalParams& params) {
    mg = Table{};
    eg = Table{};
    expand_white_rows(*this, params);
    for (Piece white_code = white_pawn; white_code <= white_king; ++white_code) {
        for (Square s = 0; s < 64; ++s) {
            // Black on e7 (52) takes minus White's e2 value (52 ^ 56 = 12). Negating the converted
            // integers makes mirrored pieces cancel exactly.
            mg[white_code + 8][s] = -mg[white_code][flip_rank(s)];
            eg[white_code + 8][s] = -eg[white_code][flip_rank(s)];
        }
    }
}

TermScore PieceSquareTables::board_sum(const Piece* board) const {
    TermScore sum;
    for (Square s = 0; s < 64; ++s) {
        sum.mg += mg[board[s]][s];
        sum.eg += eg[board[s]][s];
    }
    return sum;
}

}  // namespace korvane
