/*
 * Checks that an evaluation's direct score and the score rebuilt from its trace (one coefficient
 * per weight, a phase and a scale) are the same number. One sample of positions, built on first
 * use from data files and seeded random playouts, feeds both the agreement test and the
 * colour-mirror test, and both run with fitted and with random weights. A table of small positions
 * then pins individual coefficients, phases, scales and the recognised flag. The last tests pin
 * the layout and names of the weight array and a few starting values.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/make_move.h"
#include "board/move_generation.h"
#include "eval_test_support.h"
#include "evaluation/modern/modern_evaluation.h"
#include "tests/support/data_files.h"

namespace korvane::modern {
namespace {

using test::position_from;

// The formula every user of a trace applies, from the side to move's point of view.
int score_from_trace(const EvalTrace& trace, const Weights& weights, Side side_to_move) {
    int mg = 0;
    int eg = 0;
    // Coefficients are net counts, white's minus black's, so one sum serves both sides. Black's
    // doubled c-pawns, for example, enter as -1 times the doubled-pawn weight.
    for (int i = 0; i < WeightCount; ++i) {
        mg += trace.coefficients[std::size_t(i)] * weights[std::size_t(i)].mg;
        eg += trace.coefficients[std::size_t(i)] * weights[std::size_t(i)].eg;
    }
    // The sums are from white's point of view; the sign may only be turned after tapering, to
    // match evaluate(), which scores for the side to move.
    const int white_score = tapered_score(mg, eg, trace.phase, trace.scale);
    return side_to_move == white ? white_score : -white_score;
}

// Positions after random legal moves from `fen`, one in every few plies.
void add_playout(const std::string& fen, std::mt19937& rng, std::vector<std::string>& out) {
    auto position = position_from(fen);
    MoveGenContext context(*position);
    MoveList list;
    for (int ply = 0; ply < 120; ++ply) {
        generate_legal_moves(context, *position, list);
        // Mate or stalemate ends the playout early; this also keeps the modulo below from dividing
        // by zero.
        if (list.count == 0)
            return;
        make_move(*position, list.entries[rng() % unsigned(list.count)].move);
        // True at ply 3, 7, ... 119, that is after 4, 8, ... 120 moves, so a playout adds at most
        // 30 positions. The number of moves is always even, so every recorded position has the
        // same side to move as `fen`.
        if (ply % 4 == 3)
            out.push_back(position->to_fen());
    }
}

// Endings, so that passers, king distances, scales and recognisers are met too.
const char* const EndgameStarts[] = {
    "8/8/4k3/8/8/4P3/4K3/8 w - - 0 1",
    "4k3/pp3p2/2b3p1/8/3P4/2P1B3/P4PP1/6K1 w - - 0 1",
    "r3k2r/pp3ppp/8/8/8/8/PP3PPP/R3K2R w KQkq - 0 1",
    "2q1k3/pppppppp/8/8/8/8/PPPPPPPP/2Q1K3 w - - 0 1",
    "3rk3/4p3/8/8/8/8/8/2BRK3 b - - 0 1",
    "4k3/2n5/8/3p4/8/8/5P2/4KR2 w - - 0 1",
};

// The perft suite, every 25th opening, and random playouts from openings and endings.
const std::vector<std::string>& sample_fens() {
    // Built once per process, so tests running in the same process share the identical list.
    static const std::vector<std::string> fens = [] {
        std::vector<std::string> out = test::data_fens(test::PerftSuiteFile);
        const std::vector<std::string> openings = test::data_fens(test::OpeningSuiteFile);
        std::mt19937 rng(7);
        // Of the openings taken, those at 0, 500, 1000 and so on also start a playout, which is
        // one in twenty.
        for (std::size_t i = 0; i < openings.size(); i += 25) {
            out.push_back(openings[i]);
            if (i % 500 == 0)
                add_playout(openings[i], rng, out);
        }
        // The generator runs on between repeats, so the three playouts from one ending draw
        // different random numbers. Reseeding inside the loop would make them identical.
        for (const char* fen : EndgameStarts)
            for (int repeat = 0; repeat < 3; ++repeat)
                add_playout(fen, rng, out);
        return out;
    }();
    return fens;
}

Weights random_weights(std::mt19937& rng) {
    // Negative values and unrelated middle-game and endgame halves matter here: a miscounted term
    // stays invisible in the score while its weight is zero, and swapped halves do while both are
    // equal.
    std::uniform_int_distribution<int> value(-300, 300);
    Weights w{};
    for (WeightPair& pair : w)
        pair = {value(rng), value(rng)};
    return w;
}

// Guards the loops in the tests below, which would pass without comparing anything if the sample
// were empty.
TEST(ModernEvaluationTest, SamplesCoverOpeningsAndEndings) {
    ASSERT_FALSE(test::data_fens(test::PerftSuiteFile).empty())
        << test::missing_data(test::PerftSuiteFile);
    ASSERT_FALSE(test::data_fens(test::OpeningSuiteFile).empty())
        << test::missing_data(test::OpeningSuiteFile);
    EXPECT_GT(sample_fens().size(), 400u);
}

// The engine's sums and the tuner's coefficients must be the same function of the weights;
// evaluating twice also reads the pawn entry back from the cache.
TEST(ModernEvaluationTest, EvaluationEqualsTheFormulaOnItsTrace) {
    std::mt19937 rng(11);
    const Weights random = random_weights(rng);
    int compared = 0;
    for (const std::string& fen : sample_fens()) {
        auto position = position_from(fen);
        // `random` has to be const: the braced list needs both pointers to have the same type.
        for (const Weights* weights : {&fitted_weights(), &random}) {
            ModernEvaluation evaluation(*position, *weights);
            EvalTrace trace;
            evaluation.trace(trace);
            const int score = evaluation.evaluate();
            ASSERT_EQ(evaluation.evaluate(), score) << fen;
            // For a recognised position the score need not follow the formula, so only the
            // repeated evaluation above is checked.
            if (trace.recognised)
                continue;
            ASSERT_EQ(score, score_from_trace(trace, *weights, position->side_to_move())) << fen;
            ++compared;
        }
    }
    // With two weight sets per position, more than 400 unrecognised positions are needed to get
    // past 800.
    EXPECT_GT(compared, 800);
}

TEST(ModernEvaluationTest, MirroredPositionsEvaluateTheSameForTheSideToMove) {
    std::mt19937 rng(13);
    const Weights random = random_weights(rng);
    for (const std::string& fen : sample_fens()) {
        const std::string mirrored = test::mirror_fen(fen);
        auto position = position_from(fen);
        auto twin = position_from(mirrored);
        for (const Weights* weights : {&fitted_weights(), &random}) {
            ModernEvaluation evaluation(*position, *weights);
            ModernEvaluation twin_evaluation(*twin, *weights);
            // No sign change is needed: the mirror swaps the side to move along with the colours,
            // so both scores are from the mover's view.
            ASSERT_EQ(evaluation.evaluate(), twin_evaluation.evaluate()) << fen;
        }
        EvalTrace trace;
        EvalTrace twin_trace;
        ModernEvaluation(*position).trace(trace);
        ModernEvaluation(*twin).trace(twin_trace);
        // Coefficients are from white's view and must change sign, the tempo included, while phase
        // and scale belong to neither colour and must stay equal.
        for (int i = 0; i < WeightCount; ++i)
            ASSERT_EQ(trace.coefficients[std::size_t(i)], -twin_trace.coefficients[std::size_t(i)])
                << weight_name(i) << " in " << fen;
        ASSERT_EQ(trace.phase, twin_trace.phase) << fen;
        ASSERT_EQ(trace.scale, twin_trace.scale) << fen;
    }
}

TEST(ModernEvaluationTest, StartPositionTraceHoldsOnlyTheTempo) {
    auto position = position_from(StartPositionFen);
    EvalTrace trace;
    // White's and black's terms cancel in the symmetric start position, leaving +1 for white's
    // move. At full middle-game phase the score is then just the tempo's middle-game weight.
    ModernEvaluation(*position).trace(trace);
    for (int i = 0; i < WeightCount; ++i)
        EXPECT_EQ(trace.coefficients[std::size_t(i)], i == TempoIndex ? 1 : 0) << weight_name(i);
    EXPECT_EQ(trace.phase, MiddleGamePhase);
    EXPECT_EQ(trace.scale, FullScale);
    EXPECT_FALSE(trace.recognised);
    EXPECT_EQ(ModernEvaluation(*position).evaluate(), fitted_weights()[TempoIndex].mg);
}

struct TraceCase {
    const char* name;
    const char* fen;
    // Weights indexed by rank count from zero: the pawn on d6 uses offset 5, the one on d5 offset
    // 4.
    int index;        // a weight whose coefficient the position fixes
    int coefficient;  // its expected value
    // In these cases a minor piece adds 1, a rook 2, and pawns and kings nothing: rook against
    // bishop gives 3, two rooks 4.
    int phase;
    int scale;
    bool recognised;
};

// clang-format off
const TraceCase TraceCases[] = {
    {"PassedPawnOnTheSixthWithFreePath", "4k3/8/3P4/8/8/8/8/4K3 b - - 0 1",
     PassedFreePathFirst + 5, 1, 0, FullScale, true},
    {"IsolatedAndDoubledPawnsOfBlack", "4k3/2p5/2p5/8/8/8/5PP1/4K3 w - - 0 1",
     DoubledPawnIndex, -1, 0, FullScale, false},
    {"OppositeBishopsWithPawnsHalveTheEndgame", "2b1k3/5p2/8/8/8/8/3P4/2B1K3 w - - 0 1",
     BishopPairIndex, 0, 2, 64, false},
    {"RookAgainstBishopWithoutPawnsIsScaledDown", "4k3/8/8/3b4/8/8/8/R3K3 w - - 0 1",
     MaterialFirst + rook - pawn, 1, 3, 16, false},
    {"LoneMinorWithoutPawnsCannotWin", "4k3/7p/8/8/8/8/8/3NK3 w - - 0 1",
     MaterialFirst + knight - pawn, 1, 1, 0, false},
    {"RookOnOpenFileAndKnightOnOutpost", "4k3/p7/8/3N4/2P5/8/8/3RK3 w - - 0 1",
     KnightOutpostIndex, 1, 3, FullScale, false},
    {"PawnForksTwoMinorPieces", "4k3/8/8/2n1b3/3P4/8/8/4K3 w - - 0 1",
     PawnAttacksMinorIndex, 2, 2, FullScale, false},
    {"BishopPairOnBothColours", "4k3/8/8/8/8/8/8/2B1KB2 b - - 0 1",
     BishopPairIndex, 1, 2, FullScale, true},
    {"RookOnTheSeventhAmongEnemyPawns", "4k3/R5p1/8/8/8/8/6P1/4K3 w - - 0 1",
     RookOnSeventhIndex, 1, 2, FullScale, false},
    // d6 is free and unguarded, but the king guards d7 and the rook d8.
    {"PasserMayStepButItsWayIsGuarded", "r3k3/8/8/3P4/8/8/8/R3K3 w - - 0 1",
     PassedCanAdvanceFirst + 4, 1, 4, FullScale, true},
    {"PasserWithAGuardedWayHasNoSafePath", "r3k3/8/8/3P4/8/8/8/R3K3 w - - 0 1",
     PassedSafePathFirst + 4, 0, 4, FullScale, true},
    // A bishop on e5 would guard d4 and make the step a loss.
    {"PawnStepForksKnightAndRook", "4k3/8/8/2n1r3/8/3P4/8/4K3 w - - 0 1",
     PawnPushThreatIndex, 2, 3, FullScale, false},
    {"FullMaterialIsTheMiddleGame", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
     TempoIndex, -1, MiddleGamePhase, FullScale, false},
};
// clang-format on

class ModernTraceTest : public testing::TestWithParam<TraceCase> {};

TEST_P(ModernTraceTest, TraceHasTheExpectedCountsPhaseAndScale) {
    const TraceCase& c = GetParam();
    auto position = position_from(c.fen);
    EvalTrace trace;
    // Recognised positions still fill in coefficients, phase and scale, so those cases are checked
    // in full as well.
    ModernEvaluation(*position).trace(trace);
    EXPECT_EQ(trace.coefficients[std::size_t(c.index)], c.coefficient) << weight_name(c.index);
    EXPECT_EQ(trace.phase, c.phase);
    EXPECT_EQ(trace.scale, c.scale);
    EXPECT_EQ(trace.recognised, c.recognised);
}

// GoogleTest requires the generated names to be unique and free of spaces and punctuation, which
// is why the case names are single words.
INSTANTIATE_TEST_SUITE_P(Positions,
                         ModernTraceTest,
                         testing::ValuesIn(TraceCases),
                         test::CaseName{});

TEST(ModernWeightsTest, EveryWeightHasItsOwnName) {
    std::set<std::string> names;
    for (int i = 0; i < WeightCount; ++i)
        names.insert(weight_name(i));
    // A repeated name would collapse in the set and leave it smaller than WeightCount.
    EXPECT_EQ(names.size(), std::size_t(WeightCount));
    EXPECT_EQ(weight_name(MaterialFirst + knight - pawn), "material_knight");
    // Each piece type has a block of 64 squares counted from a1 by rank; 28 = 3 * 8 + 4 is e4.
    EXPECT_EQ(weight_name(PstFirst + (knight - pawn) * 64 + 28), "pst_knight_e4");
    EXPECT_EQ(weight_name(MobilityRookFirst + 7), "mobility_rook_7");
    EXPECT_EQ(weight_name(PassedPawnFirst + 6), "passed_rank_6");
    EXPECT_EQ(weight_name(TempoIndex), "tempo");
    // WeightCount is the first index past the end, so this and the next line test both borders.
    EXPECT_THROW(weight_name(WeightCount), std::out_of_range);
    EXPECT_THROW(weight_name(-1), std::out_of_range);
}

// These are the starting weights, not the fitted ones a ModernEvaluation uses when it is given no
// weights.
TEST(ModernWeightsTest, StartWeightsTakeTheDesignedValues) {
    const Weights w = start_weights();
    EXPECT_EQ(w[MaterialFirst + queen - pawn].mg, 1000);
    EXPECT_EQ(w[BishopPairIndex].eg, 50);
    // The designed mobility of a knight without squares is 0 - 16.1916 cp in the middle game.
    EXPECT_EQ(w[MobilityKnightFirst].mg, -16);
    EXPECT_EQ(w[TempoIndex].mg, 21);
}

}  // namespace
}  // namespace korvane::modern
