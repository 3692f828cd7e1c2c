/*
 * Checks the exchange evaluator in three ways: fixed positions with hand-worked balances,
 * corrupted input that must end in std::logic_error, and a second evaluator run beside it on the
 * moves of random games. see_move scores one given move for the side that makes it. see gives what
 * the side to move can gain on a square when it is also free not to capture.
 */
#include "tree_search/see.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/board_tables.h"
#include "board/chess_position.h"
#include "board/make_move.h"
#include "board/move_generation.h"
#include "board/move_text.h"
#include "tests/support/case_name.h"
#include "tests/support/data_files.h"
#include "tests/support/positions.h"

namespace korvane {
namespace {

using test::board_tables;
using test::CaseName;

struct SeeCase {
    std::string name;
    std::string fen;
    std::string move;
    int expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SeeCase; without it a failure would print the parameter as raw bytes.
void PrintTo(const SeeCase& c, std::ostream* os) { *os << c.name; }

class SeeMoveTest : public testing::TestWithParam<SeeCase> {};

TEST_P(SeeMoveTest, GivesTheExchangeBalance) {
    const SeeCase& c = GetParam();
    ChessPosition position(board_tables());
    position.fen(c.fen);
    // Not tested for legality: the king capture below is not a legal move.
    const Move m = position.convert_to_move(c.move);
    const BoardPosition before = position.board;
    EXPECT_EQ(see_move(position, m), c.expected);
    EXPECT_EQ(std::memcmp(&before, &position.board, sizeof before), 0) << "board not restored";
}

// Worked with pawn 100, knight and bishop 300, rook 500, queen 900. The rook case runs +500 for
// the rook, -500 when the bishop retakes and +300 when the d1 rook, uncovered by the first
// capture, takes the bishop: 300. Queening adds 900 - 100 = 800. In the last case the e7 pawn
// retakes on d8 as a plain pawn, so black loses the queen's 900 and no 800 on top: -400.
INSTANTIATE_TEST_SUITE_P(
    Positions,
    SeeMoveTest,
    testing::Values(
        SeeCase{"PawnTakesUndefendedKnight", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 300},
        SeeCase{"QueenTakesPawnDefendedByPawn", "4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5",
                -800},
        SeeCase{"RookBehindRookRetakesOnceTheBishopHasCaptured",
                "4k3/8/1b6/8/3r4/8/3R4/3RK3 w - - 0 1", "d2d4", 300},
        SeeCase{"KingTakesDefendedPiece", "4k3/8/8/8/8/2b5/3n4/4K3 w - - 0 1", "e1d2", 300 - 32000},
        SeeCase{"QuietQueenPromotionOnAnUnattackedSquare", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
                "b7b8q", 800},
        SeeCase{"QueenPromotionCapturingARook", "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8q", 1300},
        SeeCase{"KnightPromotionCapturingARookThenLost", "1rr1k3/P7/8/8/8/8/8/4K3 w - - 0 1",
                "a7b8n", 500 + 200 - 300},
        SeeCase{"DefendedQuietMoveIntoAQueenAttackIsNotTakenUp",
                "4k3/8/5q2/8/8/8/6P1/4K1N1 w - - 0 1", "g1f3", 0},
        SeeCase{"UndefendedQuietMoveIntoAPawnAttackLosesThePiece",
                "4k3/8/8/8/4p3/8/8/4K1N1 w - - 0 1", "g1f3", -300},
        SeeCase{"EnPassantWinsAPawn", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100},
        SeeCase{"BlackQueenTakesKnightDefendedByPawn", "4k3/8/2q5/8/4N3/5P2/8/4K3 b - - 0 1",
                "c6e4", 300 - 900},
        SeeCase{"XrayQueenBehindBishopKeepsTheExchangeEven", "4k3/6b1/8/4p3/8/8/1B6/Q3K3 w - - 0 1",
                "b2e5", 100 - 300 + 300},
        SeeCase{"PawnRecapturingOnTheLastRankGainsNoPromotion",
                "3R4/4P3/8/8/3q4/8/k7/4K3 b - - 0 1", "d4d8", 500 - 900}),
    CaseName{});

TEST(SeeTest, SquareValueIsNeverNegative) {
    ChessPosition position(board_tables());
    position.fen("4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1");
    EXPECT_EQ(see(position.board, *position.attacks, 35), 0);  // d5: QxP loses, so declined
    EXPECT_EQ(see(position.board, *position.attacks, 42), 0);  // c6: nothing attacks it
}

TEST(SeeTest, CorruptSideToMoveIsReported) {
    ChessPosition position(board_tables());
    position.fen("4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1");
    position.board.side_to_move = 3;
    try {
        see(position.board, *position.attacks, 35);
        // FAIL catches a call that returns normally; without it the test would pass with no
        // exception thrown.
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Analysis::see   side to move is corrupt");
    }
}

TEST(SeeTest, CapturedKindSevenIsReported) {
    ChessPosition position(board_tables());
    position.fen("4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1");
    // The move is e4 to d5 (28 to 35) on an intact board with a knight on d5, so the bad kind can
    // come only from the capture stored in the move.
    const Move corrupt(28, 35, MoveCode::normal_move, white_pawn, 7);
    try {
        see_move(position, corrupt);
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Piece::abs_value out of range:");
    }
}

// An independent exchange evaluator for cross-checking: a plain square array, attacks found
// by walking rays, and the exchange played out iteratively as a list of gains.
class ReferenceExchange {
public:
    explicit ReferenceExchange(const BoardPosition& board) : side(board.side_to_move) {
        for (int s = 0; s < 64; ++s)
            squares[s] = board.squares[s];
    }

    int see_move(Move m) {
        const int gain = AbsValueByKind[piece_kind(m.capture())] + promotion_gain(m.code());
        // play must run before see: it puts the moved piece on the target and hands the turn to
        // the opponent, whose best reply see then returns.
        play(m);
        return gain - see(m.to());
    }

private:
    Piece squares[64];
    Side side;

    void play(Move m) {
        const Square f = m.from(), t = m.to();
        Piece placed = squares[f];
        if (is_promotion(m.code()))
            placed = m.promoted_piece();
        // The captured pawn stands beside the start square, not on the target: for white e5d6 the
        // target is 43 and the pawn is on 35. Telling the two directions apart needs the mover's
        // side, so the side is flipped last.
        if (m.code() == MoveCode::en_passant)
            squares[side == white ? t - 8 : t + 8] = no_piece;
        squares[f] = no_piece;
        squares[t] = placed;
        side = 1 - side;
    }

    // Both squares must lie on one line in direction df, dr, or the walk would miss t and leave
    // the array; attacks tests that first. From 0 to 27 the step is 9 and squares 9 and 18 are
    // read.
    bool path_clear(Square f, Square t, int df, int dr) const {
        const int step = dr * 8 + df;
        for (Square s = f + step; s != t; s += step) {
            if (squares[s] != no_piece)
                return false;
        }
        return true;
    }

    bool attacks(Square f, Square t) const {
        const Piece p = squares[f];
        const int df = file_of(t) - file_of(f), dr = rank_of(t) - rank_of(f);
        const int adf = std::abs(df), adr = std::abs(dr);
        const int unit_f = df > 0 ? 1 : df < 0 ? -1 : 0, unit_r = dr > 0 ? 1 : dr < 0 ? -1 : 0;
        const bool diagonal = adf == adr && adf > 0;
        const bool straight = (adf == 0) != (adr == 0);
        switch (piece_kind(p)) {
        case pawn: return adf == 1 && dr == (piece_side(p) == white ? 1 : -1);
        case knight: return (adf == 1 && adr == 2) || (adf == 2 && adr == 1);
        case king: return std::max(adf, adr) == 1;
        case bishop: return diagonal && path_clear(f, t, unit_f, unit_r);
        case rook: return straight && path_clear(f, t, unit_f, unit_r);
        case queen: return (diagonal || straight) && path_clear(f, t, unit_f, unit_r);
        default: return false;
        }
    }

    // Scanning the board afresh after each capture finds sliders uncovered by the last one with no
    // extra code. The loop relies on kind codes that rise with piece value.
    Square cheapest_attacker(Square t) const {
        for (int kind = pawn; kind <= king; ++kind) {
            for (Square f = 0; f < 64; ++f) {
                if (squares[f] == make_piece(side, kind) && attacks(f, t))
                    return f;
            }
        }
        return NoSquare;
    }

    int see(Square t) {
        std::vector<int> gains;
        bool king_taken = false;
        for (Square f = cheapest_attacker(t); f != NoSquare; f = cheapest_attacker(t)) {
            // A king that can be taken here made an illegal capture to get there. Starting the
            // fold from KingCaptureValue turns that capture into a loss, so its side declines it.
            if (piece_kind(squares[t]) == king) {
                king_taken = true;
                break;
            }
            gains.push_back(AbsValueByKind[piece_kind(squares[t])]);
            squares[t] = squares[f];
            squares[f] = no_piece;
            side = 1 - side;
        }
        int result = king_taken ? KingCaptureValue : 0;
        // Folds from the last capture back, with each side free to stop. For a pawn guarded by a
        // pawn and attacked by a queen the gains are 100 and 900: max(0, 900 - 0) = 900, then
        // max(0, 100 - 900) = 0.
        for (auto g = gains.rbegin(); g != gains.rend(); ++g)
            result = std::max(0, *g - result);
        return result;
    }
};

// Every move (captures, promotions, quiet moves; castling has no exchange) of the positions
// met on fixed pseudo-random games from each suite position.
TEST(SeeCrossCheckTest, AgreesWithAnIndependentExchangeOnEveryMoveOfRandomGames) {
    const std::vector<std::string> fens = test::data_fens(test::PerftSuiteFile);
    ASSERT_FALSE(fens.empty()) << test::missing_data(test::PerftSuiteFile);
    ChessPosition position(board_tables());
    MoveGenContext context(position);
    MoveList list;
    std::uint64_t seed = 12345;
    int compared = 0;
    for (const std::string& fen : fens) {
        position.fen(fen);
        for (int ply = 0; ply < 60; ++ply) {
            generate_legal_moves(context, position, list);
            if (list.count == 0)
                break;
            for (const MoveEntry& e : list) {
                if (e.move.code() == MoveCode::castling)
                    continue;
                ReferenceExchange reference(position.board);
                ASSERT_EQ(see_move(position, e.move), reference.see_move(e.move))
                    << position.to_fen() << " " << move_text(e.move, false);
                ++compared;
            }
            // A linear congruential step from a fixed seed, so the games repeat on each run. The
            // shift below drops the low bits, which have short periods.
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            make_move(position, list.entries[(seed >> 33) % std::uint64_t(list.count)]);
        }
    }
    EXPECT_GT(compared, 10000);
}

}  // namespace
}  // namespace korvane
