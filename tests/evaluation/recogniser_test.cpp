/*
 * Checks the values given to endings with few pieces. The table cases build a position from FEN,
 * confirm that its material signature maps to the expected kind, and pass that kind with a general
 * score to recognise. Two sweeps place kings and a pawn by hand to test bounds over many squares
 * instead of exact values. The last tests go through Evaluation, to see that a recognised value
 * comes out as it is and that an unrecognised ending gets an ordinary score.
 */
#include <gtest/gtest.h>

#include "evaluation/endgame_recognisers.h"
#include "evaluation/evaluation.h"
#include "eval_test_support.h"

namespace korvane {
namespace {

struct RecogniserCase {
    const char* name;
    const char* fen;
    EndgameKind kind;
    // BishopKnight and similar rows leave this at 0. DarkBishopHPawnIsNotDrawn shows it passing
    // through with its fraction dropped: 500.9 becomes 500.
    double general_score;  // for the kinds that build on it
    // Stays in White's view whoever is stronger: BlackRook starts from -600 and expects -(600 +
    // 1000 - 20) = -1580.
    int value;             // White's point of view
};

class RecogniserTest : public testing::TestWithParam<RecogniserCase> {};

TEST_P(RecogniserTest, ValueMatchesTheEnding) {
    const RecogniserCase& c = GetParam();
    // Kings side by side cannot come from a game, so those cases are placed directly.
    auto position = std::make_unique<ChessPosition>(test::board_tables());
    // The end of the case name selects the path, so renaming a case can change how its position is
    // built. The match is case-sensitive.
    const bool adjacent_kings = std::string(c.name).ends_with("TouchingKings");
    if (adjacent_kings) {
        // Only the board is filled here, so the signature check is left to the other branch and
        // the kind is taken from the row as given.
        position->board.fen(c.fen);
    } else {
        position->fen(c.fen);
        // An assertion that ends the case at once, since a value for the wrong kind of ending
        // would say nothing useful.
        ASSERT_EQ(endgame_kind(position->material.signature), c.kind);
    }
    EXPECT_EQ(recognise(c.kind, *position, c.general_score), c.value);
}

using K = EndgameKind;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Endings, RecogniserTest, testing::Values(
    RecogniserCase{"TwoBishopsDriveToTheCorner", "4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", K::two_bishops, 0, 493},
    RecogniserCase{"TwoBishopsOfOneColourDoNotMate", "4k3/8/8/8/8/4B3/8/2B1K3 w - - 0 1", K::two_bishops, 0, 0},
    RecogniserCase{"BlackTwoBishops", "2b2b2/8/8/3k4/8/8/8/7K w - - 0 1", K::two_bishops, 0, -626},
    RecogniserCase{"BishopKnightFarFromCorner", "4k3/8/8/8/8/8/8/2BNK3 w - - 0 1", K::bishop_knight, 0, 623},
    RecogniserCase{"BishopKnightCentralTouchingKings", "8/8/8/4k3/3K4/8/8/2B3N1 w - - 0 1", K::bishop_knight, 0, 569},
    RecogniserCase{"TwoKnightsWeakKingInCorner", "7k/8/8/8/8/8/8/3NKN2 w - - 0 1", K::two_knights, 0, 100},
    RecogniserCase{"TwoKnightsWeakKingOffCorner", "6k1/8/8/8/8/8/8/3NKN2 w - - 0 1", K::two_knights, 0, 0},
    RecogniserCase{"QueenOnEdgeKing", "4k3/8/8/8/8/8/8/3QK3 w - - 0 1", K::queen, 1000, 1930},
    RecogniserCase{"QueenCentralTouchingKings", "8/8/8/4k3/4K3/8/8/3Q4 w - - 0 1", K::queen, -700, 690},
    RecogniserCase{"BlackRook", "8/8/8/8/8/8/8/K1k4r w - - 0 1", K::rook, -600, -(600 + 1000 - 20)},
    RecogniserCase{"QueenAgainstRook", "3rk3/8/8/8/8/8/8/3QK3 w - - 0 1", K::queen_vs_rook, 0, 560 + 1 - 7},
    RecogniserCase{"WrongBishopRookPawnDraws", "k7/8/8/8/8/8/P7/1B2K3 w - - 0 1", K::bishop_pawn, 412.7, 412},
    RecogniserCase{"DarkBishopAPawnDraws", "k7/8/8/8/8/8/P7/2B1K3 w - - 0 1", K::bishop_pawn, 412.7, 0},
    RecogniserCase{"BlackWrongBishopHPawnDraws", "4k3/7p/8/8/8/8/5b2/6K1 w - - 0 1", K::bishop_pawn, -380.2, 0},
    RecogniserCase{"DarkBishopHPawnIsNotDrawn", "7k/7P/8/8/8/8/8/3KB3 w - - 0 1", K::bishop_pawn, 500.9, 500},
    RecogniserCase{"RookPawnKingInFrontDraws", "k7/8/8/8/8/8/P7/4K3 w - - 0 1", K::king_pawn, 0, 0},
    RecogniserCase{"RookPawnKingFarAway", "8/8/8/8/8/7k/P7/4K3 w - - 0 1", K::king_pawn, 0, 7},
    RecogniserCase{"PawnOnSeventhBlockadedFromD8", "3k4/4P3/8/8/8/8/8/4K3 b - - 0 1", K::king_pawn, 0, 0},
    RecogniserCase{"PawnOnSeventhBlockadedFromF8", "5k2/4P3/8/4K3/8/8/8/8 b - - 0 1", K::king_pawn, 0, 0},
    RecogniserCase{"PawnOnSeventhQueens", "8/4P3/8/4K3/8/8/8/k7 w - - 0 1", K::king_pawn, 0, 706},
    RecogniserCase{"DefenderInFrontDraws", "8/8/4k3/8/4P3/8/8/4K3 w - - 0 1", K::king_pawn, 0, 0},
    RecogniserCase{"BlackPawnDefenderCatchesIt", "k7/8/8/8/4p3/8/8/4K3 w - - 0 1", K::king_pawn, 0, 0},
    RecogniserCase{"BlackPawnRunsWhenAttackerToMove", "k7/8/8/8/4p3/8/8/4K3 b - - 0 1", K::king_pawn, 0, -503},
    RecogniserCase{"OppositionAgainstAttackerToMove", "8/8/8/4k3/8/4K3/4P3/8 w - - 0 1", K::king_pawn, 0, 0},
    RecogniserCase{"RookPawnProgress", "4k3/8/8/8/4P3/8/r7/3RK3 w - - 0 1", K::rook_pawn_vs_rook, 0, 10},
    RecogniserCase{"RookPawnFarDefender", "k7/8/8/4P3/8/8/r7/3RK3 w - - 0 1", K::rook_pawn_vs_rook, 0, 100 * (4 - 3) - 10 * 4 + 10},
    RecogniserCase{"BlackRookPawnOnSecondRank", "r7/7p/8/8/8/4R3/5K2/7k w - - 0 1", K::rook_pawn_vs_rook, 0, -10},
    RecogniserCase{"RookBishopAgainstRook", "3rk3/8/8/8/8/8/8/2BRK3 w - - 0 1", K::rook_bishop_vs_rook, 0, 30},
    RecogniserCase{"BlackRookKnightAgainstRook", "2nrk3/8/8/8/8/8/8/3RK3 w - - 0 1", K::rook_knight_vs_rook, 0, -30},
    RecogniserCase{"RookBishopAgainstRookPawn", "3rk3/4p3/8/8/8/8/8/2BRK3 w - - 0 1", K::rook_bishop_vs_rook_pawn, 0, -30},
    RecogniserCase{"RookKnightAgainstRookTwoPawns", "2nrk3/8/8/8/8/8/3PP3/3RK3 w - - 0 1", K::rook_knight_vs_rook_two_pawns, 0, 60}),
    test::CaseName());
// clang-format on

TEST(RecogniserTest, RookPawnNeverScoresMoreThanSeven) {
    // Tries every square for the black king against a white king fixed on e1 and a white pawn on
    // the a-file.
    for (Square defender = 0; defender < 64; ++defender) {
        // Steps of 8 from square 8 walk a2, a3 and so on to a7. Square 56, a8, is left out because
        // a pawn cannot stand there.
        for (Square pawn_sq = 8; pawn_sq < 56; pawn_sq += 8) {
            // Skips squares already taken by the pawn or the white king (4), and the five squares
            // touching that king: d1, f1, d2, e2 and f2. What remains never has the kings side by
            // side.
            if (defender == pawn_sq || defender == 4 || defender == 3 || defender == 5
                || defender == 11 || defender == 12 || defender == 13)
                continue;
            ChessPosition position(test::board_tables());
            position.board.put_piece(white_king, 4);
            position.board.put_piece(black_king, defender);
            position.board.put_piece(white_pawn, pawn_sq);
            // Runs after the last piece is placed, so that the occupancies cover all three pieces
            // when recognise reads the position.
            position.board.recompute_occupancies();
            const int v = recognise(EndgameKind::king_pawn, position, 0);
            // The bound is tight: RookPawnKingFarAway expects exactly 7. A failure prints the king
            // and pawn squares, which the loops would otherwise hide.
            EXPECT_LE(v, 7) << square_name(defender) << " " << square_name(pawn_sq);
            // The side with the pawn is White, so the worst result allowed is a draw, never a
            // score for Black.
            EXPECT_GE(v, 0);
        }
    }
}

TEST(RecogniserTest, RookAndPawnAgainstRookIsNeverBelowTen) {
    for (Square defender = 0; defender < 64; ++defender) {
        // Covers all files on ranks 2 to 7, squares 8 to 55, unlike the a-file sweep above.
        for (Square pawn_sq = 8; pawn_sq < 56; ++pawn_sq) {
            // Square 0 holds the white king and square 1 is next to it, so neither is used for the
            // black king.
            if (defender == pawn_sq || defender <= 1)
                continue;
            ChessPosition position(test::board_tables());
            position.board.put_piece(black_king, defender);
            position.board.put_piece(white_king, pawn_sq == 0 ? 1 : 0);
            position.board.put_piece(black_pawn, pawn_sq);
            position.board.recompute_occupancies();
            // The pawn is black, so at least 10 for its owner reads as -10 or lower from White's
            // view. The kind is passed in directly, so the board needs no rooks for this bound.
            EXPECT_LE(recognise(EndgameKind::rook_pawn_vs_rook, position, 0), -10);
        }
    }
}

TEST(RecogniserTest, EvaluateReturnsTheRecogniserValueWithoutTempo) {
    const auto white_to_move = test::position_from("4k3/8/8/8/8/8/8/2BNK3 w - - 0 1");
    Evaluation white_eval(*white_to_move);
    // The same placement expects 623 in the table above. Here evaluate gives the score for the
    // side to move, so with Black to move it becomes -623. A bonus for having the move would shift
    // both results and break the exact match.
    EXPECT_EQ(white_eval.evaluate(), 623.0);
    const auto black_to_move = test::position_from("4k3/8/8/8/8/8/8/2BNK3 b - - 0 1");
    Evaluation black_eval(*black_to_move);
    EXPECT_EQ(black_eval.evaluate(), -623.0);
}

TEST(RecogniserTest, LoneKnightIsNotRecognised) {
    const auto position = test::position_from("4k3/8/8/8/8/8/8/4KN2 w - - 0 1");
    Evaluation evaluation(*position);
    const double score = evaluation.evaluate();
    // Read after evaluate, which fills the terms. The material term is present, so the ending went
    // through the general scoring and not a recogniser.
    EXPECT_EQ(evaluation.terms()[Term::material], (TermScore{250000, 250000}));
    EXPECT_NE(score, 0.0);
    // A kind of none confirms that the nonzero score did not come from a recognised ending.
    EXPECT_EQ(evaluation.last_endgame_kind(), EndgameKind::none);
}

}  // namespace
}  // namespace korvane
