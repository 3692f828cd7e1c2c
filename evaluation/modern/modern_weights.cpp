/*
 * Builds a starting set of evaluation weights and gives every weight index a printable name. The
 * weights come from the default EvalParams, from the expanded piece-square and mobility tables,
 * and from constants written here. Four helpers fill a zeroed Weights, each writing its own index
 * ranges, and the naming code walks the same index layout in the other direction. Both halves
 * therefore depend on the index constants, and a change of layout has to reach the fill loops and
 * the Ranges table together.
 */
#include "evaluation/modern/modern_weights.h"

#include <cmath>
#include <stdexcept>

#include "board/types.h"
#include "evaluation/eval_params.h"
#include "evaluation/mobility_tables.h"
#include "evaluation/piece_square_tables.h"

namespace korvane::modern {

namespace {

// Indexed by kind minus pawn; the material names use the first five, the piece-square names all
// six.
constexpr const char* KindNames[6] = {"pawn", "knight", "bishop", "rook", "queen", "king"};

// Covers the indices from first up to, but not including, first + count. A count of 1 means the
// name is printed without a number.
struct NamedRange {
    int first;
    int count;
    const char* name;
};

// Every range but the piece-square tables, whose names carry a square; in index order.
constexpr NamedRange Ranges[] = {
    {MobilityKnightFirst, KnightMobilityCount, "mobility_knight"},
    {MobilityBishopFirst, BishopMobilityCount, "mobility_bishop"},
    {MobilityRookFirst, RookMobilityCount, "mobility_rook"},
    {MobilityQueenFirst, QueenMobilityCount, "mobility_queen"},
    {BishopPairIndex, 1, "bishop_pair"},
    {RookOpenFileIndex, 1, "rook_open_file"},
    {RookSemiOpenFileIndex, 1, "rook_semi_open_file"},
    {KnightOutpostIndex, 1, "knight_outpost"},
    {BishopOutpostIndex, 1, "bishop_outpost"},
    {IsolatedPawnIndex, 1, "isolated_pawn"},
    {DoubledPawnIndex, 1, "doubled_pawn"},
    {BackwardPawnIndex, 1, "backward_pawn"},
    {ConnectedPawnFirst, 8, "connected_rank"},
    {PassedPawnFirst, 8, "passed_rank"},
    {PassedFreePathFirst, 8, "passed_free_path_rank"},
    {PassedOwnKingFirst, 8, "passed_own_king_distance"},
    {PassedEnemyKingFirst, 8, "passed_enemy_king_distance"},
    {PawnShieldFirst, 8, "shield_file_0_rank"},
    {PawnShieldFirst + 8, 8, "shield_file_1_rank"},
    {PawnStormFirst, 8, "storm_file_0_rank"},
    {PawnStormFirst + 8, 8, "storm_file_1_rank"},
    {KingDangerFirst, KingDangerCount, "king_danger"},
    {PawnAttacksMinorIndex, 1, "threat_pawn_on_minor"},
    {PawnAttacksMajorIndex, 1, "threat_pawn_on_major"},
    {MinorAttacksRookIndex, 1, "threat_minor_on_rook"},
    {MinorAttacksQueenIndex, 1, "threat_minor_on_queen"},
    {RookAttacksQueenIndex, 1, "threat_rook_on_queen"},
    {HangingPieceIndex, 1, "hanging_piece"},
    {PassedCanAdvanceFirst, 8, "passed_can_advance_rank"},
    {PassedSafePathFirst, 8, "passed_safe_path_rank"},
    {RookOnSeventhIndex, 1, "rook_on_seventh"},
    {BishopColourPawnsIndex, 1, "bishop_own_colour_pawn"},
    {MinorBehindPawnIndex, 1, "minor_behind_pawn"},
    {PawnPushThreatIndex, 1, "threat_pawn_push"},
    {KingPawnDistanceFirst, 8, "king_pawn_distance"},
    {KingDangerNoQueenFirst, KingDangerCount, "king_danger_no_queen"},
    {TempoIndex, 1, "tempo"},
};

// Rounds to the nearest centipawn with halves away from zero, so mirrored values stay mirrored:
// 2.5 centipawns become 3 and -2.5 become -3, where integer division would give 2 and -2.
int centipawns(std::int64_t eval_units) {
    return int(std::lround(double(eval_units) / double(EvalUnitsPerCentipawn)));
}

int rounded(double centipawns) { return int(std::lround(centipawns)); }

WeightPair pair(const EvalParams& p, Param mg, Param eg) {
    return {rounded(p[mg]), rounded(p[eg])};
}

// The designed material values before its corrections, pawn to queen.
constexpr int DesignedMaterial[5] = {100, 325, 325, 525, 1000};
constexpr int DesignedBishopPair = 50;

// Material gets the same value in both phases; the phase-dependent part of a piece's worth comes
// from the square tables.
void start_tables(Weights& w, const EvalParams& p) {
    PieceSquareTables pst;
    pst.expand(p);
    for (int kind = pawn; kind <= king; ++kind) {
        // The king has no material weight, and DesignedMaterial has no sixth entry to read for it.
        if (kind <= queen)
            w[MaterialFirst + kind - pawn] = {DesignedMaterial[kind - pawn],
                                              DesignedMaterial[kind - pawn]};
        // Each kind takes 64 consecutive weights: a knight on square 10 lands at PstFirst + 1 * 64
        // + 10, offset 74, which weight_name turns back with 74 / 64 and 74 % 64.
        for (Square s = 0; s < 64; ++s)
            w[PstFirst + (kind - pawn) * 64 + s] = {centipawns(pst.mg[kind][s]),
                                                    centipawns(pst.eg[kind][s])};
    }
    MobilityTables mobility;
    mobility.expand(p);
    // Indexed by kind itself, not by kind minus pawn, so the first two zeros are padding that the
    // loop from knight never reads.
    constexpr int First[6] = {
        0, 0, MobilityKnightFirst, MobilityBishopFirst, MobilityRookFirst, MobilityQueenFirst};
    // EntryCount of a kind must not exceed its count in Ranges, or the writes would spill into the
    // next weights.
    for (int kind = knight; kind <= queen; ++kind)
        for (int n = 0; n < MobilityTables::EntryCount[kind]; ++n)
            w[First[kind] + n] = {centipawns(mobility.mg[kind][n]),
                                  centipawns(mobility.eg[kind][n])};
}

// The designed evaluation scores these as penalties; here every weight is a bonus.
WeightPair penalty(const EvalParams& p, Param mg, Param eg) {
    return {-rounded(p[mg]), -rounded(p[eg])};
}

void start_pawns(Weights& w, const EvalParams& p) {
    w[IsolatedPawnIndex] = penalty(p, Param::isolated_mg, Param::isolated_eg);
    w[DoubledPawnIndex] = penalty(p, Param::doubled_mg, Param::doubled_eg);
    w[BackwardPawnIndex] = penalty(p, Param::backward_mg, Param::backward_eg);
    constexpr WeightPair Connected[8] = {{0, 0},   {0, 0},   {5, 2},   {8, 5},
                                         {12, 10}, {20, 20}, {40, 40}, {0, 0}};
    constexpr WeightPair FreePath[8] = {{0, 0},  {0, 0},  {0, 2},   {0, 5},
                                        {2, 10}, {5, 20}, {10, 40}, {0, 0}};
    // The index is zero-based: 3 is the fourth rank and reads passed_rank4 itself, 6 reads the
    // parameter three further on. This needs the four parameters of each phase to be adjacent in
    // Param. Indices 0 and 7 stay zero, as no pawn can stand there.
    for (int rank = 0; rank < 8; ++rank) {
        w[ConnectedPawnFirst + rank] = Connected[rank];
        w[PassedFreePathFirst + rank] = FreePath[rank];
        // Ranks 4 to 7 have designed values; a passer on rank 2 or 3 gets a token bonus.
        w[PassedPawnFirst + rank] = rank >= 3 && rank <= 6
                                        ? pair(p, Param(int(Param::passed_rank4_mg) + rank - 3),
                                               Param(int(Param::passed_rank4_eg) + rank - 3))
                                    : rank == 1 || rank == 2 ? WeightPair{5, 10}
                                                             : WeightPair{};
    }
    // Kept as a double and rounded after the multiplication, so fractions do not accumulate: a
    // step of 2.5 at distance 3 gives -8, not -9.
    const double own_step = p[Param::king_own_passer_distance];
    constexpr int EnemyKingStep = 5;
    for (int d = 0; d < 8; ++d) {
        w[PassedOwnKingFirst + d] = {0, -rounded(own_step * d)};
        w[PassedEnemyKingFirst + d] = {0, EnemyKingStep * d};
    }
}

void start_king(Weights& w, const EvalParams& p) {
    // A shield pawn on the second or third rank earns the designed shield weight, more in
    // front of the king; a storming pawn costs more the nearer it has come.
    const int shield = rounded(p[Param::pawn_shield_weight]);
    const int storm = rounded(p[Param::pawn_storm_weight]);
    constexpr int MissingShieldPawn = -10;
    for (int file = 0; file < ShelterFiles; ++file) {
        // File 0 counts double, file 1 once.
        const int front = file == 0 ? 2 : 1;
        // No pawn can stand on rank index 0, so that slot holds the cost of a missing shield pawn:
        // -20 on file 0 and -10 on file 1.
        w[PawnShieldFirst + file * 8 + 0] = {MissingShieldPawn * front, 0};
        w[PawnShieldFirst + file * 8 + 1] = {4 * shield * front, 0};
        w[PawnShieldFirst + file * 8 + 2] = {3 * shield * front, 0};
        w[PawnShieldFirst + file * 8 + 3] = {shield * front, 0};
        // The multipliers fall from 4 at index 2 to 2 at index 4, doubled on file 0; the other
        // storm ranks stay zero.
        for (int rank = 2; rank <= 4; ++rank)
            w[PawnStormFirst + file * 8 + rank] = {-storm * (6 - rank) * front, 0};
    }
    // The attacker's bonus grows with the square of the attack units, up to a ceiling.
    constexpr int DangerCeiling = 600;
    // Multiplying before dividing keeps the precision: 5 units give 75 / 4 = 18. At 28 units the
    // result is 588, and from 29, which would give 630, the ceiling of 600 holds. The end-game
    // part grows linearly and has no ceiling.
    for (int units = 0; units < KingDangerCount; ++units) {
        const int mg = units * units * 3 / 4;
        // Has to be stored before the no-queen weight, which takes a third of this capped value
        // and so never exceeds 200.
        w[KingDangerFirst + units] = {mg < DangerCeiling ? mg : DangerCeiling, units * 2};
        // Without a queen the same attack rarely mates.
        w[KingDangerNoQueenFirst + units] = {w[KingDangerFirst + units].mg / 3, units};
    }
}

void start_pieces(Weights& w, const EvalParams& p) {
    w[BishopPairIndex] = {DesignedBishopPair, DesignedBishopPair};
    // The designed weight is for a file without own pawns; an open file is worth more.
    const int open_file = rounded(p[Param::rook_open_file_weight]);
    // The halves are integer divisions: a designed 25 gives 37 and 12 here, and 25 and 12 for the
    // semi-open file.
    w[RookOpenFileIndex] = {open_file + open_file / 2, open_file / 2};
    w[RookSemiOpenFileIndex] = {open_file, open_file / 2};
    w[KnightOutpostIndex] = {20, 10};
    w[BishopOutpostIndex] = {10, 5};
    w[PawnAttacksMinorIndex] = {50, 30};
    w[PawnAttacksMajorIndex] = {60, 40};
    w[MinorAttacksRookIndex] = {40, 30};
    w[MinorAttacksQueenIndex] = {40, 30};
    w[RookAttacksQueenIndex] = {30, 20};
    const int hanging = rounded(p[Param::hanging_piece_weight]);
    w[HangingPieceIndex] = {hanging, hanging};
    // With equal parts and full scale, tapered_score returns the same tempo value at every phase.
    const int tempo = rounded(p[Param::tempo]);
    w[TempoIndex] = {tempo, tempo};
}

}  // namespace

// Throws std::out_of_range for an index outside the weights. The tests below check just an upper
// bound, so they rely on material, piece-square and mobility weights following each other in that
// order.
std::string weight_name(int index) {
    if (index < 0 || index >= WeightCount)
        throw std::out_of_range("modern::weight_name  index " + std::to_string(index)
                                + " outside 0.." + std::to_string(WeightCount - 1));
    if (index < PstFirst)
        return std::string("material_") + KindNames[index - MaterialFirst];
    if (index < MobilityKnightFirst) {
        const int offset = index - PstFirst;
        return std::string("pst_") + KindNames[offset / 64] + "_" + square_name(offset % 64);
    }
    // The number appended is the zero-based offset within the range: PawnShieldFirst + 10 becomes
    // shield_file_1_rank_2.
    for (const NamedRange& range : Ranges) {
        if (index >= range.first && index < range.first + range.count)
            return range.count == 1
                       ? std::string(range.name)
                       : std::string(range.name) + "_" + std::to_string(index - range.first);
    }
    // Reached when Ranges leaves a gap, so a new weight needs its own row there.
    throw std::logic_error("modern::weight_name  no range holds index " + std::to_string(index));
}

// Weights that no helper sets, such as RookOnSeventhIndex or the KingPawnDistanceFirst range, keep
// the zero from the initialisation and add nothing to a score until they are given a value.
Weights start_weights() {
    const EvalParams designed = EvalParams::defaults();
    Weights w{};
    start_tables(w, designed);
    start_pawns(w, designed);
    start_king(w, designed);
    start_pieces(w, designed);
    return w;
}

}  // namespace korvane::modern
