/*
 * Checks how the root's moves are sorted into categories and scored, how the picker hands them
 * out, and how a quiet cutoff feeds back into killers, history and continuation counters.
 * OrderingFixture ties a position, a transposition table and the move lists to one MoveOrdering at
 * ply 0. Its order() ranks the moves, picked() and find() read them, and cutoff() reports a
 * cutoff, which affects the ranking only after another order().
 */
#include "tree_search/classic/move_ordering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "board/board_tables.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "evaluation/eval_params.h"
#include "tests/support/case_name.h"
#include "tests/support/data_files.h"
#include "tests/support/positions.h"

namespace korvane {
namespace {

using test::board_tables;
using test::CaseName;

const PieceSquareTables& pst_tables() {
    // Built by the lambda on the first call and then shared by every fixture; expand() has to fill
    // the tables before a quiet move is scored from them.
    static const PieceSquareTables tables = [] {
        PieceSquareTables built;
        built.expand(EvalParams::defaults());
        return built;
    }();
    return tables;
}

class OrderingFixture {
public:
    explicit OrderingFixture(const std::string& fen, const std::vector<std::string>& moves = {}) {
        position.fen(fen);
        for (const std::string& text : moves) {
            const Move m = legal_move_from_text(position, text);
            EXPECT_FALSE(m.is_null()) << text;
            make_move(position, m);
        }
    }

    // Members are initialised in declaration order, so position must stay first and ordering last:
    // lists is constructed from position, and ordering from position, table and lists.
    ChessPosition position{board_tables()};
    TranspositionTable table{8};
    PlyLists lists{position};
    MoveOrdering ordering{position, table, pst_tables(), lists};

    PlyMoveList& root() { return ordering.ply_list(0); }

    // The root's legal move named by the text, with its ordering byte and score as the list
    // holds them; the empty entry when the text names none.
    MoveEntry find(const std::string& text) {
        // Generating here makes find() usable before order(). After order() the list still carries
        // its categories and scores, which is what the callers read.
        lists.generate_all(root());
        for (const MoveEntry& e : root().list) {
            if (move_text(e.move, false) == text)
                return e;
        }
        return MoveEntry{};
    }

    void order(int depth, const std::string& table_move = "") {
        lists.generate_all(root());
        ordering.order_moves(0, depth, table_move.empty() ? Move{} : find(table_move).move);
    }

    // Every entry as the picker hands them out, after a fresh picker reset.
    std::vector<MoveEntry> picked() {
        root().reset_picker();
        std::vector<MoveEntry> out;
        // A null move marks the end of the list. Picking swaps entries inside the list, so
        // root().list is left in hand-out order.
        for (MoveEntry e = pick_next(root()); !e.move.is_null(); e = pick_next(root()))
            out.push_back(e);
        return out;
    }

    // Makes the root move (by text) a cutoff after the picker has handed out every move up
    // to it, as the search would have.
    void cutoff(const std::string& text, int depth) {
        // The reset matters because the ordering punishes the moves handed out before the cutoff:
        // without it, a second cutoff would carry on from where the last one stopped.
        root().reset_picker();
        for (MoveEntry e = pick_next(root()); !e.move.is_null(); e = pick_next(root())) {
            if (move_text(e.move, false) == text) {
                ordering.reward_quiet_cutoff(0, e, depth);
                return;
            }
        }
        ADD_FAILURE() << text << " not found";
    }
};

struct CategoryCase {
    std::string name;
    std::string fen;
    std::string move;
    xmove_t expected;
    int depth = 1;
    std::string table_move = "";
    std::string killer = "";
    // Stores the position after `move` in the transposition table as risky first.
    bool risky_after = false;
};

void PrintTo(const CategoryCase& c, std::ostream* os) { *os << c.name; }

class CategoryTest : public testing::TestWithParam<CategoryCase> {};

TEST_P(CategoryTest, AssignsTheExpectedCategory) {
    const CategoryCase& c = GetParam();
    OrderingFixture f(c.fen);
    ASSERT_FALSE(f.find(c.move).move.is_null()) << c.move;
    if (!c.killer.empty()) {
        // The first ordering only gives the picker a ranked list to walk up to the killer; the
        // killer gets its category from the ordering at the end.
        f.order(1);
        f.cutoff(c.killer, 3);
    }
    if (c.risky_after) {
        // The risky mark belongs to the position after the move, so the move is made to read that
        // key, then taken back.
        make_move(f.position, f.find(c.move).move);
        const std::uint64_t key = f.position.full_key();
        unmake_move(f.position);
        f.table.store(key, HashData::make(0, Bound::lowerbound, 3, 1, 0, risky_position), 1);
    }
    f.order(c.depth, c.table_move);
    EXPECT_EQ(int(f.find(c.move).move.xcode()), int(c.expected));
}

const std::string QueenTakesDefendedPawn = "4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1";
const std::string OpenCastling = "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1";
const std::string Promotions = "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1";

// Several cases fix which category wins when two fit: the table move over a losing capture, a
// killer over a check and over a mate attack. Others mark a limit: with the risky mark, a1a5 is a
// mate attack at depth 5 but historical at depth 4.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    CategoryTest,
    testing::Values(
        CategoryCase{"TableMoveComesFirstEvenAsALosingCapture", QueenTakesDefendedPawn, "d2d5",
                     xmove_t::hashtable_move, 1, "d2d5"},
        CategoryCase{"CheapVictimLostByExchangeIsALosingCapture", QueenTakesDefendedPawn, "d2d5",
                     xmove_t::losing_capture},
        CategoryCase{"CheapVictimWonByExchangeIsAGoodCapture", "4k3/8/8/3p4/8/8/3Q4/4K3 w - - 0 1",
                     "d2d5", xmove_t::good_capture},
        CategoryCase{"VictimWorthTheCapturerIsAGoodCaptureEvenWhenDefended",
                     "4k3/8/2p5/3b4/8/4N3/8/4K3 w - - 0 1", "e3d5", xmove_t::good_capture},
        CategoryCase{"EnPassantIsAGoodCapture", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6",
                     xmove_t::good_capture},
        CategoryCase{"CapturingUnderPromotionIsAGoodCapture", Promotions, "b7a8n",
                     xmove_t::good_capture},
        CategoryCase{"SafeQueenPromotionIsAPromotion", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q",
                     xmove_t::promotion},
        CategoryCase{"QueenPromotionLostByExchangeStaysNormal", Promotions, "b7b8q",
                     xmove_t::xnormal_move},
        CategoryCase{"QuietUnderPromotionStaysNormal", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8r",
                     xmove_t::xnormal_move},
        CategoryCase{"CastlingIsCastle", OpenCastling, "e1g1", xmove_t::castle},
        CategoryCase{"QuietCheckIsACheckingMove", OpenCastling, "a1a8", xmove_t::checking_move},
        CategoryCase{"OtherQuietMoveIsHistorical", OpenCastling, "a1a5", xmove_t::historical_move},
        CategoryCase{"KillerIsAKiller", OpenCastling, "a1a5", xmove_t::killer, 1, "", "a1a5"},
        CategoryCase{"KillerThatGivesCheckIsAKillerNotACheck", OpenCastling, "a1a8",
                     xmove_t::killer, 1, "", "a1a8"},
        CategoryCase{"QuietMoveIntoARiskyPositionIsAMateAttackFromDepthFive", OpenCastling, "a1a5",
                     xmove_t::mate_attack, 5, "", "", true},
        CategoryCase{"QuietMoveIntoARiskyPositionIsHistoricalAtDepthFour", OpenCastling, "a1a5",
                     xmove_t::historical_move, 4, "", "", true},
        CategoryCase{"RiskyMarkDoesNotMakeAKillerAMateAttack", OpenCastling, "a1a5",
                     xmove_t::killer, 6, "", "a1a5", true}),
    CaseName{});

// The king's capture is also passed as the table move, yet it keeps the normal category and a
// score of 0: with nothing to choose from, ordering leaves the entry unranked.
TEST(MoveOrderingTest, NodeWithOneLegalMoveIsNotOrdered) {
    OrderingFixture f("7k/8/8/8/8/8/6q1/7K w - - 0 1");  // only Kxg2
    f.order(8, "h1g2");
    ASSERT_EQ(f.root().list.count, 1);
    const std::vector<MoveEntry> picked = f.picked();
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(move_text(picked[0].move, false), "h1g2");
    EXPECT_EQ(picked[0].move.xcode(), xmove_t::xnormal_move);
    EXPECT_EQ(picked[0].score, 0);
}

TEST(MoveOrderingTest, EqualGoodCapturesComeOutByVictimThenGenerationOrder) {
    // Two pawns may take the rook; knights and a bishop may take three minor pieces.
    OrderingFixture f("4k3/8/1n6/B1r5/1P1Pb3/5b2/3N4/4K1N1 w - - 0 1");
    f.order(1);
    // Filtering keeps the hand-out order: captures of the rook on c5, then of the bishops, then of
    // the knight on b6.
    std::vector<std::string> captures;
    for (const MoveEntry& e : f.picked()) {
        if (e.move.xcode() == xmove_t::good_capture)
            captures.push_back(move_text(e.move, false));
    }
    const std::vector<std::string> expected = {"b4c5", "d4c5", "g1f3", "d2f3", "d2e4", "a5b6"};
    EXPECT_EQ(captures, expected);
}

TEST(MoveOrderingTest, QueenTakingADefendedPawnComesAfterKillersChecksAndCastling) {
    OrderingFixture f("3qk3/8/2p5/1p6/8/8/8/RQ2K2R w K - 0 1");
    f.order(1);
    f.cutoff("h1h5", 3);
    f.order(1);
    std::vector<xmove_t> categories;
    // If b1b5 never turned up, this would stay 0 and point at the killer, so the ASSERT on the
    // category below would fail.
    std::size_t losing_at = 0;
    const std::vector<MoveEntry> picked = f.picked();
    for (std::size_t i = 0; i < picked.size(); ++i) {
        categories.push_back(picked[i].move.xcode());
        if (move_text(picked[i].move, false) == "b1b5")
            losing_at = i;
    }
    ASSERT_EQ(picked[losing_at].move.xcode(), xmove_t::losing_capture);
    for (std::size_t i = 0; i < losing_at; ++i)
        EXPECT_LT(categories[i], xmove_t::losing_capture) << move_text(picked[i].move, false);
    EXPECT_EQ(move_text(picked[0].move, false), "h1h5");  // the killer: no capture is good
}

TEST(MoveOrderingTest, PickerHandsOutEveryMoveOnceByCategoryThenScore) {
    const std::vector<std::string> fens = test::data_fens(test::PerftSuiteFile);
    ASSERT_FALSE(fens.empty()) << test::missing_data(test::PerftSuiteFile);
    for (const std::string& fen : fens) {
        OrderingFixture f(fen);
        f.order(6);
        // Copied before picking, which swaps entries within the list. The mask leaves the top byte
        // of the move word out of the comparison.
        std::vector<std::uint32_t> generated;
        for (const MoveEntry& e : f.root().list)
            generated.push_back(e.move.word & 0xFFFFFF);
        const std::vector<MoveEntry> picked = f.picked();
        ASSERT_EQ(picked.size(), generated.size()) << fen;
        // Checking neighbours is enough, since the relation is transitive: a lower category value
        // comes first, and within a category the higher score.
        for (std::size_t i = 1; i < picked.size(); ++i) {
            const MoveEntry& a = picked[i - 1];
            const MoveEntry& b = picked[i];
            ASSERT_TRUE(a.move.xcode() < b.move.xcode()
                        || (a.move.xcode() == b.move.xcode() && a.score >= b.score))
                << fen << " at " << i;
        }
        std::vector<std::uint32_t> handed;
        for (const MoveEntry& e : picked)
            handed.push_back(e.move.word & 0xFFFFFF);
        std::sort(generated.begin(), generated.end());
        std::sort(handed.begin(), handed.end());
        EXPECT_EQ(handed, generated) << fen;
    }
}

TEST(MoveOrderingTest, QuietScoresStartAsThePieceSquareGainFromTheMoversView) {
    // The same development by White from the start and by Black after a mirrored first move
    // gains the same, since Black's tables are White's mirrored and negated.
    OrderingFixture white_side(StartPositionFen);
    white_side.order(1);
    OrderingFixture black_side(StartPositionFen, {"g1f3"});
    black_side.order(1);
    const MoveEntry white_knight = white_side.find("b1c3");
    const MoveEntry black_knight = black_side.find("b8c6");
    EXPECT_GT(white_knight.score, 0);
    EXPECT_EQ(white_knight.score, black_knight.score);
    EXPECT_EQ(white_knight.score,
              quiet_gain(pst_tables(), white_knight.move, white_side.position.phase()));
}

// Two moves are played so that both continuations have a move to follow. The bonus 2^4 = 16 goes
// to the history and to each continuation, so the score rises by 48.
TEST(MoveOrderingTest, CutoffRewardReachesHistoryAndBothContinuations) {
    OrderingFixture f(StartPositionFen, {"e2e4", "e7e5"});
    f.order(1);
    const std::int32_t before = f.find("g1f3").score;
    const int depth = 4;  // bonus 16
    f.cutoff("g1f3", depth);
    f.ordering.clear_killers();  // a killer keeps its old score
    f.order(1);
    EXPECT_EQ(f.find("g1f3").score, before + 3 * 16);
}

TEST(MoveOrderingTest, CutoffPunishesExactlyTheMovesTriedBeforeIt) {
    OrderingFixture f(StartPositionFen, {"e2e4", "e7e5"});
    f.order(1);
    // A full pick leaves the list sorted, so the picks repeated in cutoff() come in this same
    // order, and exactly order[0] to order[4] precede the cutoff.
    std::vector<MoveEntry> order = f.picked();
    const MoveEntry cut = order[5];
    f.cutoff(move_text(cut.move, false), 3);  // bonus 8
    const Move reply_to = f.position.states.back().move.move;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Move m = order[i].move;
        // Counters are kept per piece and destination; here no two legal moves share both, so no
        // move's value mixes with another's.
        const std::int32_t expected = i < 5 ? -8 : i == 5 ? 8 : 0;
        EXPECT_EQ(f.ordering.history(m.piece(), m.to()), expected) << i;
        EXPECT_EQ(f.ordering.continuation(reply_to.piece(), reply_to.to(), m.piece(), m.to()),
                  expected)
            << i;
    }
}

struct BonusCase {
    int depth;
    std::int32_t bonus;
};

TEST(MoveOrderingTest, CutoffBonusDoublesPerPlyAndWrapsEveryThirtyTwo) {
    // The bonus is 1 shifted left by depth mod 32, but 0 at the tested shifts 24 and 31: depth 33
    // shifts by 1 and gives 2, depth 56 shifts by 24 and gives 0.
    const BonusCase cases[] = {{1, 2},  {3, 8},  {23, 1 << 23}, {24, 0},
                               {31, 0}, {32, 1}, {33, 2},       {56, 0}};
    for (const BonusCase& c : cases) {
        OrderingFixture f(StartPositionFen);
        f.order(1);
        // No move precedes the first pick, so its counter shows the bare bonus. It becomes a
        // killer even when that is 0.
        const MoveEntry first = f.picked()[0];
        f.cutoff(move_text(first.move, false), c.depth);
        EXPECT_EQ(f.ordering.history(first.move.piece(), first.move.to()), c.bonus) << c.depth;
        EXPECT_EQ(f.ordering.killers(0)[0].move, first.move) << c.depth;
    }
}

// A repeated cutoff must not fill both slots. The slots go from g1f3 alone to b1c3, g1f3 and then
// to d2d4, b1c3: the newest is first and the oldest drops out.
TEST(MoveOrderingTest, KillersKeepTheTwoNewestDistinctCutoffs) {
    OrderingFixture f(StartPositionFen);
    f.order(1);
    f.cutoff("g1f3", 2);
    f.cutoff("g1f3", 2);
    EXPECT_EQ(move_text(f.ordering.killers(0)[0].move, false), "g1f3");
    EXPECT_TRUE(f.ordering.killers(0)[1].move.is_null());
    f.cutoff("b1c3", 2);
    f.cutoff("d2d4", 2);
    EXPECT_EQ(move_text(f.ordering.killers(0)[0].move, false), "d2d4");
    EXPECT_EQ(move_text(f.ordering.killers(0)[1].move, false), "b1c3");
    f.ordering.clear_killers();
    EXPECT_TRUE(f.ordering.killers(0)[0].move.is_null());
}

TEST(MoveOrderingTest, AgeingDividesByEightTowardZero) {
    OrderingFixture f(StartPositionFen);
    f.order(1);
    const std::vector<MoveEntry> order = f.picked();
    // The list is not ordered again between the cutoffs, so the three keep their places and each
    // cutoff punishes the same earlier ones.
    const Move first = order[0].move, second = order[1].move, third = order[2].move;
    // Each cutoff punishes the moves picked before it.
    f.cutoff(move_text(first, false), 4);   // first 16
    f.cutoff(move_text(second, false), 3);  // first 8, second 8
    f.cutoff(move_text(second, false), 0);  // first 7, second 9
    f.cutoff(move_text(third, false), 3);   // first -1, second 1, third 8
    ASSERT_EQ(f.ordering.history(first.piece(), first.to()), -1);
    ASSERT_EQ(f.ordering.history(second.piece(), second.to()), 1);
    // Division toward zero turns -1 into 0, where an arithmetic right shift by 3 would leave it at
    // -1 for good; 1 becomes 0 and 8 becomes 1.
    f.ordering.age_histories();
    EXPECT_EQ(f.ordering.history(first.piece(), first.to()), 0);
    EXPECT_EQ(f.ordering.history(second.piece(), second.to()), 0);
    EXPECT_EQ(f.ordering.history(third.piece(), third.to()), 1);
}

TEST(MoveOrderingTest, AfterClearingTheHistoriesQuietMovesScoreOnlyTheirGain) {
    OrderingFixture f(StartPositionFen, {"e2e4", "e7e5"});
    f.order(1);
    for (const char* text : {"g1f3", "f1c4", "d2d4"})
        f.cutoff(text, 7);
    // f1c4 and d2d4 are the killers by now, and a killer keeps its old score, so the clearing has
    // to drop the killers too for every move to fall back to its bare gain.
    f.ordering.clear_histories();
    f.order(1);
    for (const MoveEntry& e : f.root().list) {
        EXPECT_EQ(e.score, quiet_gain(pst_tables(), e.move, f.position.phase()))
            << move_text(e.move, false);
    }
    EXPECT_TRUE(f.ordering.killers(0)[0].move.is_null());
}

TEST(MoveOrderingTest, CountersStopAtTheEdgeInsteadOfWrapping) {
    OrderingFixture f(StartPositionFen);
    f.order(1);
    const Move first = f.picked()[0].move;
    // Each cutoff adds 2^23 = 8388608, so the 256th would reach 2^31, one above the largest int32;
    // the other 44 must leave the counter at the edge.
    for (int i = 0; i < 300; ++i)
        f.cutoff(move_text(first, false), 23);
    EXPECT_EQ(f.ordering.history(first.piece(), first.to()),
              std::numeric_limits<std::int32_t>::max());
    f.order(1);
    EXPECT_GT(f.find(move_text(first, false)).score, 0);
}

}  // namespace
}  // namespace korvane
