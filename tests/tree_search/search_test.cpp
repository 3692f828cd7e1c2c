// The main, quiescence and root searches, run to fixed depths on the calling thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "tests/tree_search/search_test_support.h"
#include "tree_search/aspiration_window.h"

namespace korvane {
namespace {

using test::CaseName;
using test::SearchRig;

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Both search styles must keep every behaviour below; each case runs in each.
constexpr SearchStyle Styles[] = {SearchStyle::classic, SearchStyle::modern};

std::string style_name(SearchStyle style) {
    return style == SearchStyle::modern ? "Modern" : "Classic";
}

// Names a (style, case) parameter after both.
struct StyleCaseName {
    template <class Case>
    std::string operator()(
        const testing::TestParamInfo<std::tuple<SearchStyle, Case>>& info) const {
        return style_name(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    }
};

struct StyleName {
    std::string operator()(const testing::TestParamInfo<SearchStyle>& info) const {
        return style_name(info.param);
    }
};

// A rig searching in the given style.
struct StyledRig : SearchRig {
    explicit StyledRig(SearchStyle s) { style = s; }
};

// --- Determinism ---

struct DeterminismCase {
    std::string name;
    std::string fen;
    int depth;
};

class DeterminismTest : public testing::TestWithParam<std::tuple<SearchStyle, DeterminismCase>> {};

// The same search from a cleared state must count the same nodes and find the same score and
// move, whether it follows another search in the same object or runs in a new one: the
// benchmark signature depends on it.
TEST_P(DeterminismTest, RepeatedSearchesFromAClearedStateAgree) {
    const auto& [style, c] = GetParam();
    StyledRig first(style);
    first.set_position(c.fen);
    const FixedDepthResult a = first.search_cleared(c.depth);
    first.set_position(c.fen);
    const FixedDepthResult b = first.search_cleared(c.depth);
    StyledRig second(style);
    second.set_position(c.fen);
    const FixedDepthResult fresh = second.search_cleared(c.depth);

    ASSERT_FALSE(a.best_move.move.is_null());
    EXPECT_GT(a.nodes, 100u);
    for (const FixedDepthResult* other : {&b, &fresh}) {
        EXPECT_EQ(other->nodes, a.nodes);
        EXPECT_EQ(other->score, a.score);
        EXPECT_EQ(other->best_move.move, a.best_move.move);
    }
}

INSTANTIATE_TEST_SUITE_P(
    BenchPositions,
    DeterminismTest,
    testing::Combine(
        testing::ValuesIn(Styles),
        testing::Values(
            DeterminismCase{"StartPosition", StartFen, 9},
            DeterminismCase{"MiddleGameWithQueens",
                            "r2q2k1/pp1rbppp/4pn2/2P5/1P3B2/6P1/P3QPBP/1R3RK1 w - - 0 1", 8},
            DeterminismCase{"AttackOnTheKing",
                            "r4rk1/1bpp1p1p/p2b2p1/1p1P4/3P3q/3QB2P/PPB2PP1/R4RK1 w - - 0 1", 8},
            DeterminismCase{"OpeningWithPins",
                            "r1bqk2r/pp1p1ppp/2n2n2/4p1B1/1b6/2N1PN2/PPP2PPP/R2QKB1R w KQkq - 0 1",
                            8},
            DeterminismCase{"RookEndgame", "8/5pk1/6p1/8/2R5/6P1/r4PK1/8 w - - 12 50", 10})),
    StyleCaseName{});

// --- Mates and draws ---

struct ScoreCase {
    std::string name;
    std::string fen;
    int depth;
    int expected_score;
    std::string expected_move;  // empty: any
};

class ScoreTest : public testing::TestWithParam<std::tuple<SearchStyle, ScoreCase>> {};

TEST_P(ScoreTest, FindsTheScoreAndMove) {
    const auto& [style, c] = GetParam();
    StyledRig rig(style);
    rig.set_position(c.fen);
    const FixedDepthResult result = rig.search_cleared(c.depth);
    EXPECT_EQ(result.score, c.expected_score);
    if (!c.expected_move.empty()) {
        EXPECT_EQ(rig.best_move_text(), c.expected_move);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Positions,
    ScoreTest,
    testing::Combine(
        testing::ValuesIn(Styles),
        testing::Values(
            ScoreCase{"MateInOneScores29999", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 5, 29999,
                      "a1a8"},
            ScoreCase{"MateInOneForBlack", "r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", 5, 29999, "a8a1"},
            ScoreCase{"MateInTwoScores29997", "k7/8/2K5/8/8/8/8/1R6 w - - 0 1", 8, 29997, ""},
            ScoreCase{"MateInTwoWithAQueenSacrifice",
                      "r1bq2r1/b4pk1/p1pp1p2/1p2pP2/1P2P1PB/3P4/1PPQ2P1/R3K2R w - - 0 1", 6, 29997,
                      "d2h6"},
            // Black has a queen and two rooks more, but White checks for ever.
            ScoreCase{"PerpetualCheckIsADraw", "4Q3/6pk/8/8/8/8/rrq3PP/7K w - - 0 1", 8, 0, "e8h5"},
            // Every child has a halfmove clock above 100: even the mate is a draw.
            ScoreCase{"FiftyMoveRuleDrawsEveryChild", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 101 80", 4, 0,
                      ""},
            ScoreCase{"StalemateAtTheRootScoresZero", "7k/8/6QK/8/8/8/8/8 b - - 0 1", 3, 0,
                      "0000"})),
    StyleCaseName{});

class StyleTest : public testing::TestWithParam<SearchStyle> {};

TEST(SearchTest, DeepeningEndsOnceTheMateDistanceIsReached) {
    SearchRig rig;
    rig.set_position("k7/8/2K5/8/8/8/8/1R6 w - - 0 1");
    rig.search_cleared(20);
    EXPECT_EQ(rig.status().root_score(), 29997);
    EXPECT_EQ(rig.status().iteration_depth(), 3);
}

// Modern prunes even near a mate, so it looks for a shorter one until its depth is twice the
// mate's distance: here from depth 6 on.
TEST(SearchTest, ModernDeepensToTwiceTheMateDistance) {
    StyledRig rig(SearchStyle::modern);
    rig.set_position("k7/8/2K5/8/8/8/8/1R6 w - - 0 1");
    rig.search_cleared(20);
    EXPECT_EQ(rig.status().root_score(), 29997);
    EXPECT_GE(rig.status().iteration_depth(), 6);
    EXPECT_LT(rig.status().iteration_depth(), 20);
}

TEST_P(StyleTest, MateSearchFindsTheMateWithPruningSwitchedOff) {
    StyledRig rig(GetParam());
    rig.set_position("r1bq2r1/b4pk1/p1pp1p2/1p2pP2/1P2P1PB/3P4/1PPQ2P1/R3K2R w - - 0 1");
    rig.analysis.clear_learned();
    rig.analysis.set_limits(
        {.depth_limit = 4, .mate_search = true, .style = GetParam()});  // "go mate 2"
    rig.analysis.think();
    EXPECT_EQ(rig.status().root_score(), 29997);
    EXPECT_EQ(rig.best_move_text(), "d2h6");

    // Without the mate switches the same depth prunes and reduces, and counts other nodes.
    const std::uint64_t mate_nodes = rig.status().node_count();
    rig.set_position("r1bq2r1/b4pk1/p1pp1p2/1p2pP2/1P2P1PB/3P4/1PPQ2P1/R3K2R w - - 0 1");
    rig.search_cleared(4);
    EXPECT_NE(rig.status().node_count(), mate_nodes);
}

TEST_P(StyleTest, DepthOneRunsExactlyOneIterationAndLeavesAMove) {
    StyledRig rig(GetParam());
    rig.set_position(StartFen, {"e2e4", "e7e5"});
    rig.search_cleared(1);
    EXPECT_EQ(rig.status().iteration_depth(), 1);
    EXPECT_FALSE(rig.status().root_best_move().move.is_null());
    EXPECT_EQ(rig.status().result_snapshot().lines.size(), 1u);
}

TEST_P(StyleTest, PonderMoveIsTheSecondMoveOfTheBestLine) {
    StyledRig rig(GetParam());
    rig.set_position(StartFen);
    rig.search_cleared(6);
    const ResultSnapshot snapshot = rig.status().result_snapshot();
    ASSERT_EQ(snapshot.lines.size(), 1u);
    ASSERT_GE(snapshot.lines[0].length(), 2);
    EXPECT_EQ(rig.status().root_best_move().move, snapshot.lines[0][0].move);
    EXPECT_EQ(rig.status().ponder_move().move, snapshot.lines[0][1].move);
}

TEST_P(StyleTest, ZeroOrNegativeDepthLimitStillAnswersALegalMove) {
    StyledRig rig(GetParam());
    rig.set_position(StartFen);
    rig.search_cleared(0);
    EXPECT_EQ(rig.status().iteration_depth(), 0);
    const std::vector<Move> legal = rig.legal_moves();
    EXPECT_NE(std::find(legal.begin(), legal.end(), rig.status().root_best_move().move),
              legal.end());
}

// --- MultiPV ---

TEST_P(StyleTest, MultipvThreeWithTwoLegalMovesGivesTwoLines) {
    StyledRig rig(GetParam());
    rig.set_position("7k/8/8/8/8/8/r7/K7 w - - 0 1");
    rig.analysis.set_multipv(3);
    rig.search_cleared(4);
    const ResultSnapshot snapshot = rig.status().result_snapshot();
    ASSERT_EQ(snapshot.lines.size(), 2u);
    EXPECT_EQ(snapshot.multipv, 3);
    EXPECT_FALSE(snapshot.lines[0][0].move == snapshot.lines[1][0].move);
    EXPECT_EQ(rig.best_move_text(), "a1a2");  // taking the rook
}

// The further lines are searched from the first ply down with the full window, so one of them
// may score above the root search's own best line; the best line of the list is then the move
// to play, while the root score stays the root search's.
TEST_P(StyleTest, FurtherLinesAreDistinctAndTheBestOfThemIsPlayed) {
    StyledRig rig(GetParam());
    rig.set_position(StartFen);
    rig.analysis.set_multipv(4);
    rig.search_cleared(5);
    const ResultSnapshot snapshot = rig.status().result_snapshot();
    ASSERT_EQ(snapshot.lines.size(), 4u);
    EXPECT_EQ(snapshot.lines[0][0].move, rig.status().root_best_move().move);
    for (std::size_t i = 0; i < snapshot.lines.size(); ++i) {
        EXPECT_EQ(snapshot.lines[i].depth, 5);
        if (i > 0) {
            EXPECT_GE(snapshot.lines[i - 1].score, snapshot.lines[i].score);
        }
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(snapshot.lines[i][0].move == snapshot.lines[j][0].move);
    }
}

// --- Search moves ---

TEST_P(StyleTest, SearchMovesRestrictTheRootAndDropIllegalMoves) {
    StyledRig rig(GetParam());
    rig.set_position(StartFen);
    const Move a3(8, 16, MoveCode::normal_move, white_pawn, no_piece);
    const Move illegal(8, 32, MoveCode::normal_move, white_pawn, no_piece);  // a2a5
    rig.analysis.set_limits({.search_moves = {illegal, a3}, .style = GetParam()});
    ASSERT_EQ(rig.analysis.limits().search_moves.size(), 1u);
    rig.search_cleared(5);
    EXPECT_EQ(rig.best_move_text(), "a2a3");
}

TEST_P(StyleTest, SearchMovesThatAreAllIllegalLeaveEveryMove) {
    StyledRig rig(GetParam());
    rig.set_position(StartFen);
    const Move illegal(8, 32, MoveCode::normal_move, white_pawn, no_piece);
    rig.analysis.set_limits({.search_moves = {illegal}, .style = GetParam()});
    EXPECT_TRUE(rig.analysis.limits().search_moves.empty());
    rig.search_cleared(3);
    EXPECT_FALSE(rig.status().root_best_move().move.is_null());
}

INSTANTIATE_TEST_SUITE_P(Styles, StyleTest, testing::ValuesIn(Styles), StyleName{});

// The style is taken from the limits of each search; the strength limit always plays the
// Classic search.
TEST(SearchStyleTest, LimitsChooseTheStyleExceptUnderTheStrengthLimit) {
    const auto nodes = [](SearchStyle style, bool limited) {
        StyledRig rig(style);
        rig.set_position(StartFen, {"e2e4"});
        rig.analysis.set_strength({.on = limited, .depth = 4});
        return rig.search_cleared(6).nodes;
    };
    EXPECT_NE(nodes(SearchStyle::modern, false), nodes(SearchStyle::classic, false));
    EXPECT_EQ(nodes(SearchStyle::modern, true), nodes(SearchStyle::classic, true));
}

// --- Strength limit ---

TEST(SearchTest, StrengthDepthOneRunsTwoIterationsWithoutWaitingWhenThereIsNoClock) {
    SearchRig rig;
    rig.set_position(StartFen);
    rig.analysis.set_strength({.on = true, .depth = 1, .noise = 600});
    rig.search_cleared(SearchLimits::NoDepthLimit);
    EXPECT_EQ(rig.status().iteration_depth(), 2);
    EXPECT_FALSE(rig.status().root_best_move().move.is_null());
    EXPECT_TRUE(rig.status().ponder_move().move.is_null());
}

TEST(SearchTest, StrengthLimitChoosesAmongTheLinesWithinTheNoise) {
    SearchRig rig;
    rig.set_position(StartFen);
    rig.analysis.set_strength({.on = true, .depth = 2, .noise = 30});
    rig.analysis.set_multipv(5);
    rig.search_cleared(SearchLimits::NoDepthLimit);
    const ResultSnapshot snapshot = rig.status().result_snapshot();
    ASSERT_FALSE(snapshot.lines.empty());
    int best = snapshot.lines[0].score;
    for (const PrincipalVariation& line : snapshot.lines)
        best = std::max(best, line.score);
    EXPECT_EQ(snapshot.lines[0][0].move, rig.status().root_best_move().move);
    EXPECT_GE(snapshot.lines[0].score, best - 30);
}

// --- Leaves and quiescence ---

// Called directly on a prepared position at ply 0, as the root would.
class LeafTest : public testing::Test {
protected:
    SearchRig rig;

    int static_score() { return int(std::lround(rig.analysis.evaluation().evaluate())); }
};

TEST_F(LeafTest, QuietPositionReturnsTheLargerOfAlphaAndTheStaticScore) {
    rig.set_position("4k3/8/3p4/8/8/4P3/8/4K3 w - - 0 1");
    const int e = static_score();
    EXPECT_EQ(rig.analysis.classic().quiescence(-InfiniteScore, InfiniteScore, 0), e);
    EXPECT_EQ(rig.analysis.classic().quiescence(e + 5, e + 50, 0), e + 5);
}

TEST_F(LeafTest, StandPatAtOrAboveBetaReturnsBeta) {
    rig.set_position("4k3/8/3p4/8/8/4P3/8/4K3 w - - 0 1");
    const int e = static_score();
    EXPECT_EQ(rig.analysis.classic().quiescence(e - 100, e - 10, 0), e - 10);
    EXPECT_EQ(rig.analysis.classic().quiescence(e - 100, e, 0), e);
}

TEST_F(LeafTest, CheckmatedSideScoresPlyMinusMate) {
    rig.set_position("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    EXPECT_EQ(rig.analysis.classic().quiescence(-InfiniteScore, InfiniteScore, 0), -MateScore);
}

// White mates in two by captures alone: Rxd8+ Nxd8 Rxd8#. Found at ply 3 inside the
// quiescence search, the mate scores 30000 - 3, as the main search would count it.
TEST_F(LeafTest, MateFoundDeepInsideKeepsItsDistanceFromTheRoot) {
    rig.set_position("3r2k1/5ppp/2n5/8/8/8/3R1PPP/3R2K1 w - - 0 1");
    EXPECT_EQ(rig.analysis.classic().quiescence(-InfiniteScore, InfiniteScore, 0), MateScore - 3);
}

TEST_F(LeafTest, CaptureIntoTheLastLevelFailsHighAtOnce) {
    // White wins the undefended queen: at level -19 the capture reaches level -20.
    rig.set_position("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1");
    EXPECT_EQ(rig.analysis.classic().quiescence(-InfiniteScore, 777, -19), 777);
}

TEST_F(LeafTest, EqualTradesAreSearchedAtLevelMinusEightButNotMinusNine) {
    // Rook takes a rook defended by a pawn: an exchange worth exactly 0.
    rig.set_position("4k3/8/2p5/3r4/8/8/3R4/4K3 w - - 0 1");
    const std::uint64_t before = rig.status().node_count();
    rig.analysis.classic().quiescence(-InfiniteScore, InfiniteScore, -9);
    EXPECT_EQ(rig.status().node_count(), before);
    rig.analysis.classic().quiescence(-InfiniteScore, InfiniteScore, -8);
    EXPECT_GT(rig.status().node_count(), before);
}

struct FiftyMoveCase {
    std::string name;
    int halfmove_clock;
};

void PrintTo(const FiftyMoveCase& c, std::ostream* os) { *os << c.name; }

class FiftyMoveLeafTest : public testing::TestWithParam<FiftyMoveCase> {};

// A leaf's score shrinks towards the draw from the fiftieth reversible move on.
TEST_P(FiftyMoveLeafTest, LeafScoreIsScaledByTheHalfmoveClock) {
    const FiftyMoveCase& c = GetParam();
    SearchRig rig;
    const std::string placement = "4k3/8/8/8/8/8/1Q6/4K3 w - - ";
    rig.set_position(placement + "0 60");
    const int unscaled = rig.analysis.classic().search(0, -InfiniteScore, InfiniteScore, false);
    ASSERT_GT(unscaled, 500);
    rig.set_position(placement + std::to_string(c.halfmove_clock) + " 60");
    const double factor = std::min(1.0, 1.0 - (c.halfmove_clock - 50) * 0.02);
    EXPECT_EQ(rig.analysis.classic().search(0, -InfiniteScore, InfiniteScore, false),
              int(unscaled * factor));
}

// A mate is no evaluation to draw towards 0: the checkmated side keeps its mate score.
TEST_F(LeafTest, MateScoreIsNotScaledByTheHalfmoveClock) {
    rig.set_position("R5k1/5ppp/8/8/8/8/8/6K1 b - - 80 60");
    EXPECT_EQ(rig.analysis.classic().search(0, -InfiniteScore, InfiniteScore, false), -MateScore);
}

INSTANTIATE_TEST_SUITE_P(Clocks,
                         FiftyMoveLeafTest,
                         testing::Values(FiftyMoveCase{"FiftyIsNotScaled", 50},
                                         FiftyMoveCase{"EightyScalesByFourTenths", 80},
                                         FiftyMoveCase{"HundredScoresZero", 100}),
                         CaseName{});

// --- Aspiration windows ---

struct AspirationCase {
    std::string name;
    int alpha;
    int beta;
    int result;
    AspirationStep expected;
};

void PrintTo(const AspirationCase& c, std::ostream* os) { *os << c.name; }

class AspirationTest : public testing::TestWithParam<AspirationCase> {};

TEST_P(AspirationTest, NextWindow) {
    const AspirationCase& c = GetParam();
    const AspirationStep step = next_aspiration_window(c.alpha, c.beta, c.result);
    EXPECT_EQ(step.alpha, c.expected.alpha);
    EXPECT_EQ(step.beta, c.expected.beta);
    EXPECT_EQ(step.repeat_depth, c.expected.repeat_depth);
}

INSTANTIATE_TEST_SUITE_P(
    Windows,
    AspirationTest,
    testing::Values(
        AspirationCase{"FirstIterationCentresOnTheScore",
                       -InfiniteScore,
                       InfiniteScore,
                       30,
                       {5, 55, false}},
        AspirationCase{"FailHighWidensBetaByTheWindowWidth", 5, 55, 55, {5, 105, true}},
        AspirationCase{"FailLowWidensAlphaByTheWindowWidth", 5, 55, 5, {-45, 55, true}},
        AspirationCase{"ScoreOf476OpensBeta",
                       -InfiniteScore,
                       InfiniteScore,
                       476,
                       {451, InfiniteScore, false}},
        AspirationCase{"WideningToFiveHundredKeepsTheBound", 300, 400, 400, {300, 500, true}},
        AspirationCase{"WideningPastFiveHundredOpensTheBound",
                       300,
                       410,
                       410,
                       {300, InfiniteScore, true}},
        AspirationCase{"FailLowPastMinusFiveHundredOpensAlpha",
                       -460,
                       -400,
                       -460,
                       {-InfiniteScore, -400, true}},
        AspirationCase{"OpenBoundsNeverRepeat",
                       -InfiniteScore,
                       InfiniteScore,
                       -InfiniteScore,
                       {-InfiniteScore, -InfiniteScore + AspirationHalfWidth, false}}),
    CaseName{});

}  // namespace
}  // namespace korvane
