#include "evaluation/pawn_structure.h"

#include "evaluation/square_sets.h"

namespace korvane {

namespace {

// The per-side sets the scoring steps count; "front" is towards the enemy's back rank.
struct SidePawns {
    Bitboard isolated;
    Bitboard doubled;
    Bitboard doubled_isolated;
    Bitboard unsupported;
    Bitboard backward;
    Bitboard passed;  // before the doubled exclusion
    int islands;
};

// Rear pawns only, and only when a friendly pawn stands at most four squares ahead.
Bitboard doubled_white(Bitboard w) { return w & ((w >> 8) | (w >> 16) | (w >> 24) | (w >> 32)); }
Bitboard doubled_black(Bitboard b) { return b & ((b << 8) | (b << 16) | (b << 24) | (b << 32)); }

SidePawns classify(Bitboard own, Bitboard enemy, Side side) {
    const bool w = side == white;
    SidePawns p;
    const Bitboard isolated = own & ~shift_sideways(fill_files(own));
    const Bitboard doubled = w ? doubled_white(own) : doubled_black(own);
    p.doubled_isolated = isolated & doubled;
    p.isolated = isolated & ~p.doubled_isolated;
    p.doubled = doubled & ~p.doubled_isolated;
    p.islands = PawnIslands[file_mask(own)];

    const Bitboard beside = shift_sideways(own);
    p.unsupported = own & ~(w ? fill_north(beside) : fill_south(beside));
    const Bitboard enemy_attacks = w ? black_pawn_attacks(enemy) : white_pawn_attacks(enemy);
    const Bitboard stop_attacked = w ? shift_south(enemy_attacks) : shift_north(enemy_attacks);
    p.backward = p.unsupported & stop_attacked;

    const Bitboard enemy_front =
        w ? fill_south(shift_south(enemy)) : fill_north(shift_north(enemy));
    p.passed = own & ~(enemy_front | shift_sideways(enemy_front));
    return p;
}

// (black count - white count) x weight: penalties seen from White's side.
double penalty(Bitboard w, Bitboard b, double weight) {
    return (pop_count(b) - pop_count(w)) * weight;
}

// (white count - black count) x weight.
double bonus(Bitboard w, Bitboard b, double weight) {
    return (pop_count(w) - pop_count(b)) * weight;
}

// White rank index of a black pawn's relative rank: relative rank 4 is White's rank 4 and
// Black's rank 5.
Bitboard relative_rank(Side side, int rank_index) {
    return rank_bb(side == white ? rank_index : 7 - rank_index);
}

// Rectangle from each passer up to its queening rank, as wide each way as the passer has
// steps left; their intersection is where the enemy king stops them all.
Bitboard square_zone(Bitboard passed, Side side) {
    Bitboard zone = ~Bitboard(0);
    while (passed) {
        const Square s = pop_lowest(passed);
        const int rank = rank_of(s);
        const int steps = side == white ? 7 - rank : rank;
        Bitboard files = 0;
        for (int f = file_of(s) - steps; f <= file_of(s) + steps; ++f)
            if (f >= 0 && f < 8)
                files |= file_bb(f);
        const Bitboard ranks =
            side == white ? fill_north(rank_bb(rank)) : fill_south(rank_bb(rank));
        zone &= files & ranks;
    }
    return zone;
}

struct Weights {
    double mg;
    double eg;
};

}  // namespace

PawnEntry analyse_pawns(Bitboard wp, Bitboard bp, const EvalParams& params) {
    // Without pawns no file counts as free of pawns, for the rook and king-file terms alike.
    // The table serves pawnless positions from an empty slot, which is all zero; analysing
    // them must give the same, or their score would depend on what last used slot 0.
    if (!wp && !bp)
        return PawnEntry{};
    const SidePawns w = classify(wp, bp, white);
    const SidePawns b = classify(bp, wp, black);
    const auto weight = [&params](Param mg, Param eg) { return Weights{params[mg], params[eg]}; };
    PawnEntry e;
    double mg = 0;
    double eg = 0;
    const auto add_penalty = [&](Bitboard ws, Bitboard bs, Weights wt) {
        mg += penalty(ws, bs, wt.mg);
        eg += penalty(ws, bs, wt.eg);
    };

    add_penalty(w.isolated, b.isolated, weight(Param::isolated_mg, Param::isolated_eg));
    add_penalty(w.doubled, b.doubled, weight(Param::doubled_mg, Param::doubled_eg));
    add_penalty(w.doubled_isolated, b.doubled_isolated,
                weight(Param::doubled_isolated_mg, Param::doubled_isolated_eg));
    mg += (b.islands - w.islands) * params[Param::pawn_island_mg];
    eg += (b.islands - w.islands) * params[Param::pawn_island_eg];
    add_penalty(wp & FilesAH, bp & FilesAH, weight(Param::rook_pawn_mg, Param::rook_pawn_eg));
    add_penalty(w.unsupported, b.unsupported, weight(Param::unsupported_mg, Param::unsupported_eg));
    add_penalty(w.backward, b.backward, weight(Param::backward_mg, Param::backward_eg));

    e.behind_passed_w = fill_south(shift_south(w.passed));
    e.behind_passed_b = fill_north(shift_north(b.passed));
    e.passed_w = w.passed & ~w.doubled;
    e.passed_b = b.passed & ~b.doubled;

    const Bitboard connected_w = e.passed_w & shift_sideways(e.passed_w);
    const Bitboard connected_b = e.passed_b & shift_sideways(e.passed_b);
    const Bitboard protected_w = e.passed_w & white_pawn_attacks(wp);
    const Bitboard protected_b = e.passed_b & black_pawn_attacks(bp);
    for (int i = 0; i < 4; ++i) {
        const Bitboard rank_w = relative_rank(white, 3 + i);
        const Bitboard rank_b = relative_rank(black, 3 + i);
        mg += bonus(e.passed_w & rank_w, e.passed_b & rank_b, params.at(Param::passed_rank4_mg, i));
        eg += bonus(e.passed_w & rank_w, e.passed_b & rank_b, params.at(Param::passed_rank4_eg, i));
        e.passer_bonus += bonus(connected_w & rank_w, connected_b & rank_b,
                                params.at(Param::connected_passer_rank4, i));
        e.passer_bonus += bonus(protected_w & rank_w, protected_b & rank_b,
                                params.at(Param::protected_passer_rank4, i));
    }
    e.pawn_mg = mg;
    e.pawn_eg = eg;

    e.unsupported_w = w.unsupported;
    e.unsupported_b = b.unsupported;
    e.no_pawn_files_w = ~fill_files(wp);
    e.no_pawn_files_b = ~fill_files(bp);
    e.square_zone_w = square_zone(e.passed_w, white);
    e.square_zone_b = square_zone(e.passed_b, black);
    return e;
}

}  // namespace korvane
