/*
 * Tests the evaluation as a whole, from single terms up to the final score and the printed report.
 * Most fixed cases go through one helper that sets up a position, binds an Evaluation to it and
 * runs evaluate, after which the terms, attack sets and phase can be read. King attack values are
 * instead computed from hand-filled attack sets. The closing tests play random legal games to
 * check colour symmetry and the running piece-square sum, then look at pawn table reads and
 * resetting. Terms and the report are signed from White's side, whereas evaluate scores for the
 * side to move.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "board/make_move.h"
#include "board/move_generation.h"
#include "evaluation/evaluation.h"
#include "evaluation/king_safety.h"
#include "evaluation/square_sets.h"
#include "eval_test_support.h"
#include "tests/support/data_files.h"

namespace korvane {
namespace {

using test::position_from;
using test::sq;

// The evaluation keeps working on the position it was built from, so the position is declared
// first and therefore destroyed last.
struct Evaluated {
    std::unique_ptr<ChessPosition> position;
    std::unique_ptr<Evaluation> evaluation;
    double score;
};

// The position lives on the heap, so its address stays the same when the struct is returned. The
// evaluate call must come before terms, attacks or the report are inspected.
Evaluated evaluate_fen(const std::string& fen) {
    Evaluated e{position_from(fen), nullptr, 0};
    e.evaluation = std::make_unique<Evaluation>(*e.position);
    e.score = e.evaluation->evaluate();
    return e;
}

TEST(EvaluationTest, StartPositionIsWorthTheTempoForEitherSide) {
    // Exact comparison of doubles works here because the board part is exactly zero and the tempo
    // is added to it unchanged.
    EXPECT_EQ(evaluate_fen(StartPositionFen).score, 20.838);
    EXPECT_EQ(evaluate_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1").score,
              20.838);
}

TEST(EvaluationTest, StartPositionTermsAllCancel) {
    const Evaluated e = evaluate_fen(StartPositionFen);
    // Stricter than a zero total, where errors in two terms could offset each other.
    for (int t = 0; t < TermCount; ++t)
        EXPECT_EQ(e.evaluation->terms().slots[t], (TermScore{0, 0})) << TermNames[t];
}

TEST(EvaluationReportTest, StartPositionReportMatchesTheLayout) {
    const Evaluated e = evaluate_fen(StartPositionFen);
    std::string expected =
        "                                               MG                   EG  \n"
        "------------------------------------------------------------------------\n";
    const std::string zero_row_tail = "                   0                    0\n";
    // Stops one short of TermCount because the last row, stm, shows the tempo instead of zeros and
    // is appended by hand below.
    for (int t = 0; t < TermCount - 1; ++t) {
        std::string name = TermNames[t];
        // Names are padded to 30 columns. A longer name would wrap the unsigned subtraction and
        // make the string constructor throw.
        expected += name + std::string(30 - name.size(), ' ') + zero_row_tail;
    }
    expected +=
        "stm                                         20.838               20.838\n"
        "------------------------------------------------------------------------\n"
        "                                            20.838               20.838\n"
        "\n"
        "\n"
        "Total score: 20.838     (white's point of view)\n";
    EXPECT_EQ(e.evaluation->evaluation_report(), expected);
}

TEST(EvaluationReportTest, BlackToMoveShowsNegativeTempo) {
    const Evaluated e = evaluate_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
    const std::string report = e.evaluation->evaluation_report();
    // The report keeps White's view, so the tempo turns negative here, although evaluate returns
    // +20.838 for this same position.
    EXPECT_NE(
        report.find("stm                                        -20.838              -20.838\n"),
        std::string::npos);
    EXPECT_NE(report.find("Total score: -20.838     (white's point of view)\n"), std::string::npos);
}

// The report sums every row and tapers with real numbers; evaluate sums only the scored
// rows and tapers with one integer division.
TEST(EvaluationReportTest, TotalsFollowTheRealValuedFormulasAndEvaluateTheIntegerOnes) {
    // Opposite bishops in an ending with pawns, so the flag and the phase both matter.
    const Evaluated e = evaluate_fen("4k3/pp3p2/2b3p1/8/3P4/2P1B3/P4PP1/6K1 w - - 0 1");
    const TermTable& t = e.evaluation->terms();
    const double p = e.evaluation->phase() / 1024.0;
    // These two guards keep the test meaningful: with phase 0 or an unset flag, the taper or the
    // bishop divisor would drop out of both formulas unnoticed.
    ASSERT_GT(e.evaluation->phase(), 0u);
    ASSERT_GT(t[Term::opposite_colored_bishops].eg, 0);

    std::int64_t mg = 0, eg = 0;
    for (int i = 0; i < TermCount; ++i) {
        if (is_summed(Term(i))) {
            mg += t.slots[i].mg;
            eg += t.slots[i].eg;
        }
    }
    const std::int64_t phase = e.evaluation->phase();
    // 10240000 is 1024 times 10000: the phase weights add up to 1024 and one centipawn is 10000
    // units. The division is done on integers, so it truncates to whole centipawns before the
    // conversion to double.
    double s = double((mg * (1024 - phase) + eg * phase) / 10240000);
    // The bishop divisor scales the board score but not the tempo, which is added afterwards.
    // White is to move, so no sign change is needed.
    s = s / (1 + p) + 20.838;
    EXPECT_EQ(e.score, s);

    const std::string report = e.evaluation->evaluation_report();
    double total = 0;
    for (int i = 0; i < TermCount; ++i)
        total += (1 - p) * (t.slots[i].mg / 10000.0) + p * (t.slots[i].eg / 10000.0);
    // The report takes its divisor from the flag row itself, and that row is also part of the sum
    // above.
    total /= t[Term::opposite_colored_bishops].eg / 10000.0 + 1;
    std::ostringstream line;
    // Comparing text means that both sides are rounded to the stream's default six significant
    // digits, which hides tiny floating-point differences.
    line << "Total score: " << total << "     (white's point of view)\n";
    EXPECT_NE(report.find(line.str()), std::string::npos) << report;
}

// The expected flag follows integer steps: 1024 * 600 / 6200 is 99, leaving a phase of 925, and
// 10000 * 925 / 1024 gives 9033.
TEST(EvaluationTest, OppositeBishopFlagNeedsExactlyOneBishopEachOnDifferentColours) {
    // c8 is light, c1 dark.
    EXPECT_EQ(evaluate_fen("2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1")
                  .evaluation->terms()[Term::opposite_colored_bishops],
              (TermScore{0, 10000 * (1024 - 1024 * 600 / 6200) / 1024}));
    // Same colour complex: c1 and f8 are both dark.
    EXPECT_EQ(evaluate_fen("4kb2/8/8/8/8/8/8/2B1K3 w - - 0 1")
                  .evaluation->terms()[Term::opposite_colored_bishops]
                  .eg,
              0);
    // Three bishops.
    EXPECT_EQ(evaluate_fen("4kb2/8/8/8/8/8/8/2B1KB2 w - - 0 1")
                  .evaluation->terms()[Term::opposite_colored_bishops]
                  .eg,
              0);
}

// ---- King safety and king activity -------------------------------------------------------

TEST(KingSafetyTest, AttackValueNeedsTwoAttackedZoneSquares) {
    const EvalParams params = EvalParams::defaults();
    // Starts zeroed, so just the zone and the attack sets assigned below can contribute. For a
    // king on e1 the zone has six squares: d1, e1, f1, d2, e2 and f2.
    AttackInfo a{};
    a.zone[white] = king_zone(square_bb[sq("e1")]);
    a.kind_att[black][queen] = square_bb[sq("e2")];
    EXPECT_EQ(king_attack_value(a, white, params), 0) << "one square scales by 0";
    a.kind_att[black][queen] |= square_bb[sq("d2")];
    // Two attacked squares scale by 128. The weight 80.2307 * 2 is cut to 160 before scaling, so
    // the value is 20480.
    EXPECT_EQ(king_attack_value(a, white, params), 128 * int(80.2307 * 2));
    a.kind_att[black][rook] = a.zone[white];
    a.kind_att[black][bishop] = a.zone[white];
    a.kind_att[black][knight] = a.zone[white];
    a.kind_att[black][pawn] = a.zone[white];
    // 26 attacked zone squares: beyond the eight-entry run, the attack counts in full.
    const int weighted =
        int(int(int(int(10.2325 * 6 + 20.2322 * 6) + 20.2322 * 6) + 40.2317 * 6) + 80.2307 * 2);
    // The sum is truncated after each kind, in the order pawn with knight, bishop, rook, queen:
    // 182, 303, 544, 704. A single truncation at the end would give 706, so both the order and the
    // casts must match the evaluation.
    EXPECT_EQ(king_attack_value(a, white, params), 256 * weighted);
}

TEST(KingSafetyTest, EveryPieceAttackingAFullZoneStaysInsideTheScaleTable) {
    // A king in the middle of the board with every kind hitting all nine zone squares.
    const EvalParams params = EvalParams::defaults();
    // Five kinds on nine squares make 45 hits, the highest count the scale lookup can meet, so
    // this covers its upper end.
    AttackInfo a{};
    a.zone[black] = king_zone(square_bb[sq("e5")]);
    for (Bitboard* set :
         {&a.kind_att[white][pawn], &a.kind_att[white][knight], &a.kind_att[white][bishop],
          &a.kind_att[white][rook], &a.kind_att[white][queen]})
        *set = ~Bitboard(0);
    // Filling the whole board must not raise the count above nine per kind, since squares outside
    // the zone are ignored. The running sums are 274, 456, 818 and 1540.
    const int weighted =
        int(int(int(int(10.2325 * 9 + 20.2322 * 9) + 20.2322 * 9) + 40.2317 * 9) + 80.2307 * 9);
    EXPECT_EQ(king_attack_value(a, black, params), 256 * weighted);
}

// Values are in units of 1/10000 centipawn and signed for White whoever is to move: a stuck white
// king costs -500000, or 50 centipawns, and a stuck black king gives +500000 even with Black to
// move.
struct TermCase {
    const char* name;
    const char* fen;
    Term term;
    std::int64_t mg;
    std::int64_t eg;
};

class TermValueTest : public testing::TestWithParam<TermCase> {};

TEST_P(TermValueTest, TermHasTheExpectedValue) {
    const TermCase& c = GetParam();
    const Evaluated e = evaluate_fen(c.fen);
    // Compares both halves at once, so a term that counts in just one phase must be exactly zero
    // in the other.
    EXPECT_EQ(e.evaluation->terms()[c.term], (TermScore{c.mg, c.eg}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Positions, TermValueTest, testing::Values(
    TermCase{"StuckWhiteKingWithEnemyQueen", "q3k3/8/8/8/8/8/8/4K3 w - - 0 1", Term::king_safety, -500000, -500000},
    TermCase{"CastledWhiteKingIsNotStuck", "4k3/8/8/q7/8/8/8/6K1 w - - 0 1", Term::king_safety, 0, 0},
    TermCase{"KingWithCastlingRightIsNotStuck", "q3k3/8/8/8/8/8/8/4K2R w K - 0 1", Term::king_safety, 0, 0},
    TermCase{"StuckBlackKingWithEnemyQueen", "4k3/8/8/8/8/8/8/Q3K3 b - - 0 1", Term::king_safety, 500000, 500000},
    TermCase{"BothKingsStuckCancel", "q3k3/8/8/8/8/8/8/Q3K3 w - - 0 1", Term::king_safety, 0, 0},
    TermCase{"CentralKingAgainstCornerKing", "k7/8/8/8/4K3/8/8/8 w - - 0 1", Term::king_activity, 0, 30000},
    TermCase{"KingActivityVanishesInTheMiddleGame", "rnbqkbnr/8/8/8/4K3/8/8/RNBQ1BNR w - - 0 1", Term::king_activity, 0, 0},
    TermCase{"ShieldNeedsAPawnOnTheKingFile", "6k1/5ppp/8/8/8/8/5P1P/6K1 w - - 0 1", Term::pawn_shield, -to_eval_units(3 * 10.1895), -to_eval_units(3 * 10.1895)},
    TermCase{"PawnAttackedAndUndefendedHangs", "4k3/8/8/8/3p4/4P3/5K2/8 w - - 0 1", Term::hanging_pieces, 397561, 397561},
    TermCase{"MenNotCoveredByTheirSideAreUndefended", "4k3/8/8/8/3p4/4P3/5K2/8 w - - 0 1", Term::undefended_pieces, 30559, 30559},
    TermCase{"PawnsFacingEachOtherAreBothBlocked", "4k3/8/8/3p4/3P4/8/8/4K3 w - - 0 1", Term::blocked_pawns, 0, 0},
    TermCase{"PawnBlockedByAPieceCounts", "4k3/8/8/3n4/3P4/8/8/4K3 w - - 0 1", Term::blocked_pawns, -138619, -138619},
    TermCase{"TwoKnightsInTheBattlefieldCountOnce", "6k1/8/6N1/7N/8/8/8/6K1 w - - 0 1", Term::knight_battlefield_contact, to_eval_units(-3.90156), to_eval_units(-3.90156)}),
    test::CaseName());
// clang-format on

TEST(KingSafetyTest, ScaledAttackDifferenceOf25600GivesTheScaledCentipawns) {
    // 100 x 0.0553565 = 5.53565 cp, truncated to whole eval units.
    EXPECT_EQ(to_eval_units(25600 / 256 * 0.0553565), 55356);
}

// ---- Attack pass -------------------------------------------------------------------------

TEST(AttackPassTest, SlidersLookThroughFriendlySlidersOfTheSameLine) {
    const Evaluated e = evaluate_fen("4k3/8/8/8/8/2Q5/1B6/R3K3 w - - 0 1");
    const AttackInfo& a = e.evaluation->attacks();
    // The bishop on b2 sees through the queen on c3 up to h8.
    EXPECT_TRUE(a.kind_att[white][bishop] & square_bb[sq("h8")]);
    // The line runs through rook, queen and rook, so looking through must continue past several
    // pieces, not stop after the first.
    const Evaluated rooks = evaluate_fen("4k3/8/8/8/R7/Q7/R7/R3K3 w - - 0 1");
    // The rook on a1 sees through a2, a3 and a4 to a8.
    EXPECT_TRUE(rooks.evaluation->attacks().kind_att[white][rook] & square_bb[sq("a8")]);
    // A queen does not look through its own knight.
    const Evaluated queen_behind_knight = evaluate_fen("4k3/8/8/8/8/8/N7/Q3K3 w - - 0 1");
    EXPECT_FALSE(queen_behind_knight.evaluation->attacks().kind_att[white][queen]
                 & square_bb[sq("a3")]);
}

TEST(AttackPassTest, QueenChecksGuardedByAKnightAreNotSafe) {
    // The queen on d1 could check from d8, e2 or h5 ... every such square lies in the black
    // knight's reach or is not a queen move.
    const Evaluated guarded = evaluate_fen("4k3/8/8/8/8/8/8/Q3K1n1 w - - 0 1");
    const Evaluated free = evaluate_fen("4k3/8/8/8/8/8/8/Q3K3 w - - 0 1");
    // Without the knight the queen on a1 can check from e5 or h8, for example, far from the black
    // king, so the set must not be empty.
    EXPECT_GT(pop_count(free.evaluation->attacks().safe_check[white]), 0);
    const Bitboard knight_reach = free.position->attacks->knight_attacks(sq("g1"));
    EXPECT_EQ(guarded.evaluation->attacks().safe_check[white] & knight_reach, 0u);
}

TEST(AttackPassTest, KingInCheckThatNothingDefendsIsThreatened) {
    // White has nothing but its king, so no piece can defend e1 against the rook on a1.
    const Evaluated e = evaluate_fen("4k3/8/8/8/8/8/8/r3K3 w - - 0 1");
    EXPECT_TRUE(e.evaluation->attacks().threatened[white] & square_bb[sq("e1")]);
}

TEST(AttackPassTest, PinnedPiecesCountAgainstTheirSide) {
    // The knight on e2 stands between its king and the rook on e7. White has no line piece to pin
    // anything in return, so the term holds a single pin and is negative.
    const Evaluated e = evaluate_fen("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
    EXPECT_EQ(e.evaluation->terms()[Term::pinned_pieces],
              (TermScore{-to_eval_units(16.2727), -to_eval_units(16.2727)}));
}

TEST(AttackPassTest, BadBishopCountsOwnPawnsOnItsColour) {
    // White's only bishop c1 is dark; of its pawns c3, e3, d2 and f2 are dark, b3 light.
    // Black's two bishops are not counted.
    const Evaluated e = evaluate_fen("2b1kb2/pppp4/8/8/8/1PP1P3/3P1P2/2B1K3 w - - 0 1");
    // Four matching pawns at -10000 each, which is one centipawn per pawn.
    EXPECT_EQ(e.evaluation->terms()[Term::bad_bishop], (TermScore{-40000, -40000}));
}

// ---- Properties over many positions ------------------------------------------------------

// Random legal play from a start; calls visit after every move (and once at the start).
template <class Visit>
void random_game(ChessPosition& position, std::mt19937& rng, int plies, Visit visit) {
    // One context serves the whole game while the position changes underneath it, so it is built
    // once and passed along with the position at each ply.
    MoveGenContext context(position);
    MoveList list;
    visit();
    for (int ply = 0; ply < plies; ++ply) {
        generate_legal_moves(context, position, list);
        // No legal move means checkmate or stalemate. The game then ends early, and the final
        // position has already been visited.
        if (list.count == 0)
            return;
        const Move m = list.entries[rng() % list.count].move;
        make_move(position, m);
        visit();
    }
}

// Endings, so that the recognisers and the end-game terms are mirrored too.
const char* const EndgameStarts[] = {
    "8/8/4k3/8/8/4P3/4K3/8 w - - 0 1",
    "8/8/8/8/8/k7/P7/1B2K3 w - - 0 1",
    "4k3/8/8/8/8/8/8/2BNK3 w - - 0 1",
    "4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1",
    "6k1/8/8/8/8/8/8/3NKN2 b - - 0 1",
    "3rk3/8/8/8/8/8/8/3QK3 w - - 0 1",
    "8/8/8/4k3/8/8/8/3QK3 w - - 0 1",
    "8/8/3k4/8/8/8/8/4K2R b - - 0 1",
    "3rk3/8/8/8/4P3/8/8/3RK3 w - - 0 1",
    "2nrk3/8/8/8/8/8/3PP3/3RK3 w - - 0 1",
    "3rk3/4p3/8/8/8/8/8/2BRK3 b - - 0 1",
    "4k3/pp3p2/2b3p1/8/3P4/2P1B3/P4PP1/6K1 w - - 0 1",
    "r3k2r/pp3ppp/8/8/8/8/PP3PPP/R3K2R w KQkq - 0 1",
    "2q1k3/pppppppp/8/8/8/8/PPPPPPPP/2Q1K3 w - - 0 1",
};

TEST(EvaluationPropertyTest, MirroredPositionsEvaluateTheSameForTheSideToMove) {
    const std::vector<std::string> starts = test::data_fens(test::OpeningSuiteFile);
    // An unreadable or empty data file must fail here; otherwise the test would run on far fewer
    // positions.
    ASSERT_FALSE(starts.empty()) << test::missing_data(test::OpeningSuiteFile);
    std::vector<std::string> sampled;
    for (const char* fen : EndgameStarts)
        for (int repeat = 0; repeat < 12; ++repeat)
            sampled.push_back(fen);
    for (std::size_t i = 0; i < starts.size(); i += 7)
        sampled.push_back(starts[i]);
    std::mt19937 rng(20240611);
    int compared = 0;
    // The cap is tested between games, so the last game may carry the count past 5000.
    for (std::size_t i = 0; i < sampled.size() && compared < 5000; ++i) {
        auto position = position_from(sampled[i]);
        Evaluation evaluation(*position);
        random_game(*position, rng, 40 + int(rng() % 80), [&] {
            // About one position in six is compared. The lambda draws from the same generator as
            // the move choice, so adding or removing a draw changes all later games.
            if (rng() % 6 != 0)
                return;
            const std::string fen = position->to_fen();
            // random_game moves the pieces without telling the evaluation, so its running sum is
            // stale until it is rebuilt from the board.
            evaluation.reset_position();
            const double score = evaluation.evaluate();
            const Evaluated twin = evaluate_fen(test::mirror_fen(fen));
            // Scores belong to the side to move, and the mirror swaps that side too, so they must
            // be equal without negation. The twin uses a new Evaluation, so leftover state in the
            // reused one would also show up.
            ASSERT_EQ(score, twin.score) << fen;
            ++compared;
        });
    }
    // A floor on the count makes the test fail if the games stop yielding comparisons.
    EXPECT_GT(compared, 3000);
}

TEST(EvaluationPropertyTest, IncrementalPstSumEqualsTheBoardSumThroughMakeAndUnmake) {
    const std::vector<std::string> starts = test::data_fens(test::OpeningSuiteFile);
    ASSERT_FALSE(starts.empty()) << test::missing_data(test::OpeningSuiteFile);
    // The fixed starts offer castling, en passant and promotion chances. In the last one HFhf
    // names the castling rooks by file, as Chess960 does.
    std::vector<std::string> fens = {
        StartPositionFen, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9"};
    for (std::size_t i = 0; i < starts.size() && fens.size() < 24; i += 250)
        fens.push_back(starts[i]);
    std::mt19937 rng(7);
    for (const std::string& fen : fens) {
        auto position = position_from(fen);
        Evaluation evaluation(*position);
        MoveGenContext context(*position);
        MoveList list;
        std::vector<Move> made;
        // Counts steps, not depth: a walk back uses up one step as well.
        for (int ply = 0; ply < 400; ++ply) {
            generate_legal_moves(context, *position, list);
            // Walk back a few plies now and then, and at the end of a game.
            if (list.count == 0 || (rng() % 6 == 0 && !made.empty())) {
                // A finished game is unwound completely; otherwise between one and all of the
                // moves are taken back. Testing count first also avoids a remainder by zero when
                // no move has been made.
                const int back = list.count == 0 ? int(made.size()) : 1 + int(rng() % made.size());
                for (int k = 0; k < back; ++k) {
                    const Move m = made.back();
                    made.pop_back();
                    unmake_move(*position);
                    // The delta is asked for after the move is undone here, but after it is made
                    // below. psq_delta must return the same value in both situations, or the sum
                    // would drift.
                    evaluation.pst_sum() -= evaluation.psq_delta(m);
                    ASSERT_EQ(evaluation.pst_sum(), evaluation.board_pst_sum())
                        << position->to_fen();
                }
                // The list still describes the position before the unwinding, so a zero count
                // means that the game had ended and this start is done. After an ordinary walk
                // back the game continues, even from the first position.
                if (made.empty() && list.count == 0)
                    break;
                continue;
            }
            const Move m = list.entries[rng() % list.count].move;
            make_move(*position, m);
            made.push_back(m);
            evaluation.pst_sum() += evaluation.psq_delta(m);
            ASSERT_EQ(evaluation.pst_sum(), evaluation.board_pst_sum()) << position->to_fen();
        }
    }
}

TEST(EvaluationPropertyTest, NullMoveLeavesThePstSumAlone) {
    Evaluation evaluation(*position_from(StartPositionFen));
    EXPECT_EQ(evaluation.psq_delta(Move()), (TermScore{0, 0}));
}

TEST(EvaluationTest, SameEvaluationTwiceDoesNotProbeThePawnTableAgain) {
    auto position = position_from("4k3/ppp5/8/8/8/8/PPPPP3/4K3 w - - 0 1");
    Evaluation evaluation(*position);
    evaluation.evaluate();
    // The first call costs one read. The second must leave this total alone, so with unchanged
    // pawns it has to reuse what the first call left behind.
    const std::uint64_t total = evaluation.pawn_table().total_reads();
    EXPECT_EQ(total, 1u);
    EXPECT_EQ(evaluation.pawn_table().first_reads(), 1u);
    evaluation.evaluate();
    EXPECT_EQ(evaluation.pawn_table().total_reads(), total);
}

TEST(EvaluationTest, ClearZeroesPstSumAndResetPositionRestoresIt) {
    auto position = position_from("4k3/ppp5/8/8/8/8/PPPPP3/4K3 w - - 0 1");
    Evaluation evaluation(*position);
    const TermScore sum = evaluation.pst_sum();
    // Five pawns against three give a nonzero sum; if it were zero, the check after clear would
    // prove nothing.
    ASSERT_NE(sum, (TermScore{0, 0}));
    evaluation.clear();
    EXPECT_EQ(evaluation.pst_sum(), (TermScore{0, 0}));
    // clear leaves the position itself alone, which is why the sum can be rebuilt from it.
    evaluation.reset_position();
    EXPECT_EQ(evaluation.pst_sum(), sum);
}

}  // namespace
}  // namespace korvane
