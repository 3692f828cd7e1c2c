/*
 * Checks how the count of men on the board becomes a material score, an endgame kind and a game
 * phase. Position setup fills a material state whose signature is the sole input to the score and
 * kind functions, so the table of cases below pairs a FEN with both results. The last tests pin
 * the signature and phase of known positions and then probe the hash table that stores score and
 * kind by signature.
 */
#include <gtest/gtest.h>

#include "evaluation/material.h"
#include "eval_test_support.h"

namespace korvane {
namespace {

// The score is signed for White, but the kind ignores which side is stronger: queen against rook
// gives 450 and rook against queen -450, both with the kind queen_vs_rook.
struct MaterialCase {
    const char* name;
    const char* fen;
    int score;
    EndgameKind kind;
};

class MaterialTest : public testing::TestWithParam<MaterialCase> {};

TEST_P(MaterialTest, ScoreAndEndgameKindFollowFromTheSignature) {
    const MaterialCase& c = GetParam();
    const auto position = test::position_from(c.fen);
    // Only the signature is passed on, so neither the squares of the pieces nor the side to move
    // can influence either result.
    EXPECT_EQ(material_score(position->material.signature), c.score);
    EXPECT_EQ(endgame_kind(position->material.signature), c.kind);
}

using K = EndgameKind;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Signatures, MaterialTest, testing::Values(
    MaterialCase{"StartPosition", StartPositionFen, 0, K::none},
    MaterialCase{"BareKings", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, K::none},
    MaterialCase{"KnightIsDividedByTen", "4k3/8/8/8/8/8/8/4KN2 w - - 0 1", 25, K::none},
    MaterialCase{"TwoKnightsAreNotDivided", "4k3/8/8/8/8/8/8/3NKN2 w - - 0 1", 650, K::two_knights},
    MaterialCase{"Rook", "4k3/8/8/8/8/8/8/4K2R w - - 0 1", 525, K::rook},
    MaterialCase{"Queen", "4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 1000, K::queen},
    MaterialCase{"TwoBishops", "4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", 700, K::two_bishops},
    MaterialCase{"BishopKnight", "4k3/8/8/8/8/8/8/2BNK3 w - - 0 1", 650, K::bishop_knight},
    MaterialCase{"QueenAgainstRook", "3rk3/8/8/8/8/8/8/3QK3 w - - 0 1", 450, K::queen_vs_rook},
    MaterialCase{"RookAgainstQueen", "3qk3/8/8/8/8/8/8/3RK3 w - - 0 1", -450, K::queen_vs_rook},
    MaterialCase{"TwoRooksAgainstQueen", "3qk3/8/8/8/8/8/8/R2RK3 w - - 0 1", 5, K::none},
    MaterialCase{"QueenAgainstQueen", "3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", 0, K::queen_vs_queen},
    MaterialCase{"RookAgainstRook", "3rk3/8/8/8/8/8/8/3RK3 w - - 0 1", 0, K::rook_vs_rook},
    MaterialCase{"RookBishopAgainstRook", "3rk3/8/8/8/8/8/8/2BRK3 w - - 0 1", 32, K::rook_bishop_vs_rook},
    MaterialCase{"RookKnightAgainstRook", "3rk3/8/8/8/8/8/8/2NRK3 w - - 0 1", 32, K::rook_knight_vs_rook},
    MaterialCase{"RookPawnAgainstRook", "3rk3/8/8/8/8/8/4P3/3RK3 w - - 0 1", 105, K::rook_pawn_vs_rook},
    MaterialCase{"RookAgainstBishopPawn", "2b1k3/4p3/8/8/8/8/8/4K2R w - - 0 1", 0, K::none},
    MaterialCase{"KnightAgainstTwoPawns", "4k3/3pp3/8/8/8/8/8/4KN2 w - - 0 1", -60, K::none},
    MaterialCase{"TwoPawnsAgainstBishop", "4kb2/8/8/8/8/8/3PP3/4K3 w - - 0 1", 60, K::none},
    MaterialCase{"FivePawnsAgainstThree", "4k3/ppp5/8/8/8/8/PPPPP3/4K3 w - - 0 1", 250, K::none},
    MaterialCase{"KingAndPawn", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 115, K::king_pawn},
    MaterialCase{"BishopAndPawn", "4k3/8/8/8/8/8/4P3/4KB2 w - - 0 1", 365, K::bishop_pawn},
    MaterialCase{"BishopAgainstPawn", "4k3/4p3/8/8/8/8/8/4KB2 w - - 0 1", -30, K::none},
    MaterialCase{"RookBishopAgainstRookPawn", "3rk3/4p3/8/8/8/8/8/2BRK3 w - - 0 1", 220, K::rook_bishop_vs_rook_pawn},
    MaterialCase{"RookKnightAgainstRookTwoPawns", "3rk3/3pp3/8/8/8/8/8/2NRK3 w - - 0 1", 115, K::rook_knight_vs_rook_two_pawns},
    MaterialCase{"RookAgainstBishopAndPawnIsNotAKind", "4k3/8/8/8/8/8/4p3/2b1K2R w - - 0 1", 0, K::none},
    MaterialCase{"OneMinorEach", "4kb2/8/8/8/8/8/8/4KN2 w - - 0 1", 0, K::none}),
    test::CaseName());
// clang-format on

TEST(MaterialStateTest, StartPositionSignatureAndPhase) {
    const auto start = test::position_from(StartPositionFen);
    // The upper and lower 32 bits are equal because both sides have the same men.
    EXPECT_EQ(start->material.signature, 0x0001222800012228ULL);
    EXPECT_EQ(start->material.phase, 0u);
    const auto knight_down =
        test::position_from("rnbqkb1r/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    // The phase starts at 0 with all pieces present and rises as they leave; one missing knight
    // already moves it to 50.
    EXPECT_EQ(knight_down->material.phase, 50u);
}

TEST(MaterialHashTableTest, ZeroedEntryServesBareKingsAndProbesCacheTheSignature) {
    MaterialHashTable table;
    // A default state has signature 0, which equals the signature of a zeroed entry, so this first
    // probe counts as a hit. That is correct only as long as bare kings score 0 and
    // EndgameKind::none is the zero value.
    MaterialState bare;
    const auto& entry = table.probe(bare);
    EXPECT_EQ(entry.signature, 0u);
    EXPECT_EQ(entry.score, 0);
    EXPECT_EQ(entry.kind, EndgameKind::none);

    const auto position = test::position_from("3rk3/8/8/8/8/8/8/3QK3 w - - 0 1");
    // This signature is not in the new table yet, so the probe has to compute the entry. The
    // result must agree with the QueenAgainstRook case above.
    const auto& cached = table.probe(position->material);
    EXPECT_EQ(cached.signature, position->material.signature);
    EXPECT_EQ(cached.score, 450);
    EXPECT_EQ(cached.kind, EndgameKind::queen_vs_rook);
}

}  // namespace
}  // namespace korvane
