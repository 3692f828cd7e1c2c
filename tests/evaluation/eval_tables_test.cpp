/*
 * Pins the lookup tables that the evaluation reads: piece-square and mobility entries expanded
 * from the default weights, and the square sets, distances and pawn-island counts built on
 * bitboards. Fixed cases compare single entries with known numbers, while loops check rules across
 * whole tables, such as the mirror between the colours or agreement with a brute-force search. The
 * last test goes one level up and checks that the entries cancel when an Evaluation sums them over
 * a board.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "evaluation/evaluation.h"
#include "evaluation/mobility_tables.h"
#include "evaluation/piece_square_tables.h"
#include "evaluation/square_sets.h"
#include "eval_test_support.h"

namespace korvane {
namespace {

using test::sq;

// Expected values are signed from White's side, so the black rows carry negated numbers.
struct PstCase {
    const char* name;
    Piece piece;
    const char* square;
    std::int32_t mg;
    std::int32_t eg;
};

class PieceSquareTableTest : public testing::TestWithParam<PstCase> {
protected:
    static const PieceSquareTables& tables() {
        // Built on the first call and then shared by the parameterised cases, so the expansion
        // runs once; being const, it cannot be changed by one case for the next.
        static const PieceSquareTables t = [] {
            PieceSquareTables built;
            built.expand(EvalParams::defaults());
            return built;
        }();
        return t;
    }
};

TEST_P(PieceSquareTableTest, EntryHasThePublishedValue) {
    const PstCase& c = GetParam();
    EXPECT_EQ(tables().mg[c.piece][sq(c.square)], c.mg);
    EXPECT_EQ(tables().eg[c.piece][sq(c.square)], c.eg);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(DefaultWeights, PieceSquareTableTest, testing::Values(
    PstCase{"WhitePawnA1", white_pawn, "a1", -100844, -79255},
    PstCase{"WhitePawnE1", white_pawn, "e1", -100844, -79255},
    PstCase{"WhitePawnD4", white_pawn, "d4", 39805, 220067},
    PstCase{"WhitePawnE7", white_pawn, "e7", 180454, 519390},
    PstCase{"WhitePawnA8", white_pawn, "a8", 227337, 619165},
    PstCase{"WhiteKnightA1", white_knight, "a1", -251102, -35405},
    PstCase{"WhiteKnightD4", white_knight, "d4", 387064, 387064},
    PstCase{"WhiteKnightE5", white_knight, "e5", 418633, 418633},
    PstCase{"WhiteKnightG2", white_knight, "g2", 56885, 56885},
    PstCase{"WhiteBishopA1", white_bishop, "a1", -95559, 4946},
    PstCase{"WhiteBishopD4", white_bishop, "d4", 185057, 185057},
    PstCase{"WhiteBishopE5", white_bishop, "e5", 213328, 213328},
    PstCase{"WhiteRookA1", white_rook, "a1", -15847, -15847},
    PstCase{"WhiteRookD4", white_rook, "d4", 282122, 282122},
    PstCase{"WhiteRookA8", white_rook, "a8", 388899, 388899},
    PstCase{"WhiteQueenA1", white_queen, "a1", -152404, -184862},
    PstCase{"WhiteQueenD4", white_queen, "d4", 66590, 363105},
    PstCase{"WhiteQueenE5", white_queen, "e5", 102980, 477128},
    PstCase{"WhiteKingA1", white_king, "a1", 1033160, 30066},
    PstCase{"WhiteKingD4", white_king, "d4", 645725, 902007},
    PstCase{"WhiteKingE5", white_king, "e5", 516580, 962140},
    PstCase{"WhiteKingA8", white_king, "a8", 129145, 90200},
    PstCase{"BlackKnightD5", black_knight, "d5", -387064, -387064},
    PstCase{"BlackKingA8", black_king, "a8", -1033160, -30066},
    PstCase{"EmptySquare", no_piece, "e4", 0, 0}),
    test::CaseName());
// clang-format on

TEST(PieceSquareTableTest, BlackRowsAreNegatedRankMirrorsOfWhiteRows) {
    PieceSquareTables t;
    t.expand(EvalParams::defaults());
    for (Piece p = white_pawn; p <= white_king; ++p) {
        for (Square s = 0; s < 64; ++s) {
            // Black's row sits 8 above White's, and s ^ 56 flips the rank but keeps the file: a1
            // is 0 and becomes 56, a8. So the white king's 1033160 on a1 must appear as -1033160
            // for the black king on a8.
            EXPECT_EQ(t.mg[p + 8][s], -t.mg[p][s ^ 56]);
            EXPECT_EQ(t.eg[p + 8][s], -t.eg[p][s ^ 56]);
        }
    }
}

TEST(PieceSquareTableTest, ExpansionIsIdempotent) {
    PieceSquareTables once;
    once.expand(EvalParams::defaults());
    PieceSquareTables twice = once;
    // The second expansion runs over filled tables, so it would change them if entries were added
    // to instead of assigned.
    twice.expand(EvalParams::defaults());
    EXPECT_EQ(once.mg, twice.mg);
    EXPECT_EQ(once.eg, twice.eg);
}

struct MobilityCase {
    const char* name;
    int kind;
    int count;
    std::int32_t mg;
    std::int32_t eg;
};

class MobilityTableTest : public testing::TestWithParam<MobilityCase> {};

TEST_P(MobilityTableTest, EntryHasThePublishedValue) {
    MobilityTables t;
    t.expand(EvalParams::defaults());
    const MobilityCase& c = GetParam();
    // A zero mg means that the middle-game value is not compared; both queen rows use this and
    // check eg alone.
    if (c.mg != 0) {
        EXPECT_EQ(t.mg[c.kind][c.count], c.mg);
    }
    EXPECT_EQ(t.eg[c.kind][c.count], c.eg);
}

INSTANTIATE_TEST_SUITE_P(DefaultWeights,
                         MobilityTableTest,
                         testing::Values(MobilityCase{"KnightNone", knight, 0, -161916, -160410},
                                         MobilityCase{"KnightFour", knight, 4, 253624, 156848},
                                         MobilityCase{"KnightEight", knight, 8, 425746, 288260},
                                         MobilityCase{"QueenNone", queen, 0, 0, 87517},
                                         MobilityCase{"QueenAll", queen, 27, 0, 1491621}),
                         test::CaseName());

TEST(SquareSetsTest, DistancesCountKingSteps) {
    EXPECT_EQ(square_distance(sq("a1"), sq("h8")), 7);
    EXPECT_EQ(square_distance(sq("e4"), sq("e4")), 0);
    // The larger of the file and rank differences counts: b1 to c3 is one file and two ranks, so
    // 2.
    EXPECT_EQ(square_distance(sq("b1"), sq("c3")), 2);
}

// The nearest member by searching outwards from the square must be the nearest by visiting
// every member, limit included, for every square and sets from empty to full.
TEST(SquareSetsTest, NearestDistanceIsTheSmallestDistanceToAMember) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937_64 rng(7);
    for (int round = 0; round < 200; ++round) {
        // Sparse sets (the king terms' passers and weak pawns) as well as dense ones.
        Bitboard set = rng() & rng() & rng();
        if (round % 4 == 0)
            set = rng();
        // Must come after the every-fourth-round draw, because round 0 matches that test too and
        // would otherwise get a random set.
        if (round == 0)
            set = 0;
        for (Square s = 0; s < 64; ++s) {
            // Limit 0 forces the answer 0, and 8 exceeds the longest distance of 7, so a result of
            // 8 can only come from the empty set.
            for (const int limit : {0, 1, 3, 8}) {
                int expected = limit;
                for (Bitboard b = set; b;) {
                    const int d = square_distance(s, pop_lowest(b));
                    expected = std::min(expected, d);
                }
                ASSERT_EQ(nearest_distance(s, set, limit), expected)
                    << "square " << s << " set " << set << " limit " << limit;
            }
        }
    }
}

TEST(SquareSetsTest, RingsPartitionTheBoard) {
    EXPECT_EQ(Centre16 & Ring2, 0u);
    EXPECT_EQ(Centre16 & EdgeSquares, 0u);
    EXPECT_EQ(Ring2 & EdgeSquares, 0u);
    // Together with the three disjointness checks, full coverage proves that each square lies in
    // exactly one of the three sets.
    EXPECT_EQ(Centre16 | Ring2 | EdgeSquares, ~Bitboard(0));
    EXPECT_EQ(Centre4 & ~Centre16, 0u);
    EXPECT_EQ(pop_count(Ring2), 20);
    EXPECT_EQ(pop_count(Ring3), 12);
}

TEST(SquareSetsTest, PawnIslandsCountRunsOfFiles) {
    EXPECT_EQ(PawnIslands[0], 0);
    EXPECT_EQ(PawnIslands[0xFF], 1);
    EXPECT_EQ(PawnIslands[0b10101010], 4);
    // The index is a mask of files. Here bits 0 and 2 stand alone and bits 4 to 6 form one run,
    // which makes 3.
    EXPECT_EQ(PawnIslands[0b01110101], 3);
}

TEST(PstSumTest, EmptyBoardAndStartPositionSumToZero) {
    auto start = test::position_from(StartPositionFen);
    Evaluation at_start(*start);
    // Read straight after construction, so the constructor itself must fill the sum, without a
    // call to evaluate.
    EXPECT_EQ(at_start.pst_sum(), (TermScore{0, 0}));
    ChessPosition empty(test::board_tables());
    Evaluation on_empty(empty);
    EXPECT_EQ(on_empty.pst_sum(), (TermScore{0, 0}));
}

}  // namespace
}  // namespace korvane
