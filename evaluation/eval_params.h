#pragma once

// The evaluation's weights: one vector of 119 real values in centipawns. The integer tables
// the search reads (piece-square and mobility tables) are expanded from it once, when an
// Evaluation is built; every other term reads its weight from the vector as it runs.
//
// The whole evaluation counts in eval units of 1/10000 centipawn, so that the real weights
// keep four decimals of precision while the per-node arithmetic stays integral.

#include <array>
#include <cstdint>

namespace korvane {

inline constexpr std::int64_t EvalUnitsPerCentipawn = 10000;

// Centipawns to eval units, the fraction dropped toward zero (also for negative values).
inline std::int64_t to_eval_units(double centipawns) {
    return std::int64_t(centipawns * double(EvalUnitsPerCentipawn));
}

// A middle-game and an end-game value in eval units, from White's point of view.
struct TermScore {
    std::int64_t mg = 0;
    std::int64_t eg = 0;

    TermScore& operator+=(TermScore other) {
        mg += other.mg;
        eg += other.eg;
        return *this;
    }
    TermScore& operator-=(TermScore other) {
        mg -= other.mg;
        eg -= other.eg;
        return *this;
    }
    friend TermScore operator+(TermScore a, TermScore b) { return a += b; }
    friend TermScore operator-(TermScore a, TermScore b) { return a -= b; }
    friend bool operator==(TermScore a, TermScore b) = default;
};

// Indices into the parameter vector. The reserved entries are read by no term; they stay so
// that every other weight keeps its published index.
enum class Param : int {
    reserved_0,
    reserved_1,
    pawn_rank_step,
    pawn_mg_scale,
    pawn_mg_offset,
    pawn_eg_scale,
    pawn_eg_offset,
    knight_centre,
    knight_big_centre,
    knight_ring,
    knight_edge,
    knight_rank_step,
    knight_offset,
    bishop_centre,
    bishop_big_centre,
    bishop_ring,
    bishop_edge,
    bishop_rank_step,
    bishop_offset,
    rook_centre,
    rook_big_centre,
    rook_ring,
    rook_edge,
    rook_rank_step,
    rook_offset,
    queen_mg_centre,
    queen_mg_big_centre,
    queen_mg_ring,
    queen_mg_edge,
    queen_mg_rank_step,
    queen_eg_centre,
    queen_eg_big_centre,
    queen_eg_ring,
    queen_eg_edge,
    queen_eg_rank_step,
    queen_mg_offset,
    queen_eg_offset,
    king_mg_scale,
    king_eg_scale,
    knight_mob_mg_slope,
    knight_mob_mg_offset,
    knight_mob_eg_slope,
    knight_mob_eg_offset,
    bishop_mob_mg_slope,
    bishop_mob_mg_offset,
    bishop_mob_eg_slope,
    bishop_mob_eg_offset,
    rook_mob_mg_slope,
    rook_mob_mg_offset,
    rook_mob_eg_slope,
    rook_mob_eg_offset,
    queen_mob_mg_slope,
    queen_mob_mg_offset,
    queen_mob_eg_slope,
    queen_mob_eg_offset,
    safe_queencheck_weight,
    rook_open_file_weight,
    pinned_piece_weight,
    undefended_piece_weight,
    hanging_piece_weight,
    king_attack_pawn,
    king_attack_knight,
    king_attack_bishop,
    king_attack_rook,
    king_attack_queen,
    king_own_passer_distance,
    king_weak_pawn_distance,
    rule_of_square_bonus,
    king_safety_scale,
    pawn_shield_weight,
    pawn_storm_weight,
    open_file_on_king_weight,
    knight_contact_weight,
    bishop_contact_weight,
    rook_contact_weight,
    queen_contact_weight,
    knight_zone_attack_weight,
    bishop_zone_attack_weight,
    rook_zone_attack_weight,
    queen_zone_attack_weight,
    blocked_pawn_weight,
    isolated_mg,
    doubled_mg,
    doubled_isolated_mg,
    isolated_eg,
    doubled_eg,
    doubled_isolated_eg,
    pawn_island_mg,
    pawn_island_eg,
    rook_pawn_mg,
    rook_pawn_eg,
    unsupported_mg,
    backward_mg,
    unsupported_eg,
    backward_eg,
    passed_rank4_mg,
    passed_rank5_mg,
    passed_rank6_mg,
    passed_rank7_mg,
    passed_rank4_eg,
    passed_rank5_eg,
    passed_rank6_eg,
    passed_rank7_eg,
    connected_passer_rank4,
    connected_passer_rank5,
    connected_passer_rank6,
    connected_passer_rank7,
    protected_passer_rank4,
    protected_passer_rank5,
    protected_passer_rank6,
    protected_passer_rank7,
    reserved_111,
    passer_bonus_mg_scale,
    passer_bonus_eg_scale,
    reserved_114,
    reserved_115,
    reserved_116,
    rook_behind_passer_weight,
    tempo,
};

inline constexpr int ParamCount = 119;
static_assert(int(Param::tempo) == ParamCount - 1);

// The weight vector. The defaults are the values the engine always plays with.
struct EvalParams {
    std::array<double, ParamCount> values;

    static EvalParams defaults();

    double operator[](Param p) const { return values[std::size_t(p)]; }
    double& operator[](Param p) { return values[std::size_t(p)]; }

    // Entry p + offset, for weights that come in runs (passer ranks, attack kinds).
    double at(Param first, int offset) const { return values[std::size_t(int(first) + offset)]; }
};

}  // namespace korvane
