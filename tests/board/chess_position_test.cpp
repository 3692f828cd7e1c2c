// Setting positions from FEN and writing them back: the accepted forms, the messages of
// the rejected ones, and the inputs the engine mends or refuses so that it never holds a
// position it cannot search.

#include <stdexcept>

#include "tests/board/board_test_support.h"

namespace korvane::test {
namespace {

// Feeds FEN texts to ChessPosition::fen and compares the outcome with literal expectations: an
// error message, a rights mask, a square number, a key or the text to_fen writes. Rejected texts
// go through fen_error, which turns a std::logic_error into its message and a load without one
// into "accepted", so a wrongly accepted text fails as a string mismatch. Mended texts must load,
// and are then compared with a position rebuilt from their own output. Several tests load one
// object repeatedly, so each fen call has to replace what the last one left.
std::string fen_error(const std::string& fen) {
    ChessPosition position(board_tables());
    try {
        position.fen(fen);
    } catch (const std::logic_error& error) {
        return error.what();
    }
    return "accepted";
}

// The message is compared whole, so its runs of spaces, the newline before "unkown piece" and the
// echoed input are all part of the expectation.
struct RejectCase {
    std::string name;
    std::string fen;
    std::string message;
};

class RejectedFen : public ::testing::TestWithParam<RejectCase> {};

// The text "stoi" is what libstdc++ puts in the std::invalid_argument of a failed std::stoi; it
// reaches fen_error because that type derives from std::logic_error. The promotion case has eight
// white pawns and a second queen on a1, so no pawn is missing that could have become it.
TEST_P(RejectedFen, ThrowsWithItsMessage) {
    EXPECT_EQ(fen_error(GetParam().fen), GetParam().message);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, RejectedFen, ::testing::Values(
    RejectCase{"EmptyBoard", "8/8/8/8/8/8/8/8 w - - 0 1",
               "ChessPosition::fen(8/8/8/8/8/8/8/8 w - - 0 1)   error number of kings"},
    RejectCase{"TwoWhiteKings", "4k3/8/8/8/8/8/8/K3K3 w - - 0 1",
               "ChessPosition::fen(4k3/8/8/8/8/8/8/K3K3 w - - 0 1)   error number of kings"},
    RejectCase{"NoCastlingField", "4k3/8/8/8/8/8/8/4K3 w",
               "ChessPosition::fen(string)   error castle field"},
    RejectCase{"NoEnPassantField", "4k3/8/8/8/8/8/8/4K3 w -",
               "ChessPosition::fen(string)   error EP field"},
    RejectCase{"BadHalfmoveClock", "4k3/8/8/8/8/8/8/4K3 w - - x 1", "stoi"},
    RejectCase{"WhitePawnOnFirstRank", "4k3/8/8/8/8/8/8/P3K3 w - - 0 1",
               "BoardPosition::fen   error: white pawn on wrong square"},
    RejectCase{"BlackPawnOnEighthRank", "p3k3/8/8/8/8/8/8/4K3 w - - 0 1",
               "BoardPosition::fen   error: black pawn on wrong square"},
    RejectCase{"UnknownLetter", "4k3/8/8/8/8/8/8/x3K3 w - - 0 1",
               "BoardPosition::fen(4k3/8/8/8/8/8/8/x3K3 w - - 0 1) \nunkown piece 0x78"},
    RejectCase{"NineRooksOnTheFirstRankListed", "RRRRRRRRR/4k3/8/8/8/8/8/4K3 w - - 0 1",
               "BoardPosition::fen(RRRRRRRRR/4k3/8/8/8/8/8/4K3 w - - 0 1)    syntax error"},
    RejectCase{"LongRankSpillsOntoAFilledSquare", "4k3/8/8/8/R7/R7R/8/4K3 w - - 0 1",
               "BoardPosition::fen(4k3/8/8/8/R7/R7R/8/4K3 w - - 0 1)    syntax error"},
    RejectCase{"NinePawns", "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1",
               "ChessPosition::fen(string)   error too many pawns"},
    RejectCase{"SeventeenMen", "4k3/8/8/8/8/NNN5/NNNNNNNN/NNNNKNNN w - - 0 1",
               "ChessPosition::fen(string)   error too many men"},
    RejectCase{"PromotedPiecesWithoutMissingPawns",
               "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/QNBQKBNR w Kkq - 0 1",
               "ChessPosition::fen(string)   error too many promoted pieces"},
    RejectCase{"SideNotToMoveInCheck", "4k2R/8/8/8/8/8/8/4K3 w - - 0 1",
               "ChessPosition::fen(string)   error side not to move in check"},
    RejectCase{"KingsSideBySide", "8/8/8/8/8/8/8/3kK3 b - - 0 1",
               "ChessPosition::fen(string)   error side not to move in check"}),
    test::CaseName());
// clang-format on

TEST(FenInput, MissingMoveCountersReadAsZeroAndOne) {
    ChessPosition position(board_tables());
    position.fen("4k3/8/8/8/8/8/8/4K3 b - -");
    // The two counters may be left out together, while a text without the castling or en passant
    // field is rejected, as the cases above show.
    EXPECT_EQ(position.halfmove_clock(), 0);
    EXPECT_EQ(position.fullmove_number, 1);
    EXPECT_EQ(position.to_fen(), "4k3/8/8/8/8/8/8/4K3 b - - 0 1");
}

TEST(FenInput, CastlingLettersNameRookFilesAndAreWrittenBackNormalised) {
    ChessPosition position(board_tables());
    position.fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    // The low byte holds White's rook files and the high byte Black's, with bit 0 for file a:
    // rooks on a and h give 0x81 in each byte.
    EXPECT_EQ(position.state().castling_rights, 0x8181);
    position.fen("r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1");
    EXPECT_EQ(position.state().castling_rights, 0x8181);
    EXPECT_EQ(position.to_fen(), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");

    position.fen("1r3kr1/8/8/8/8/8/8/1R3KR1 w KQkq - 0 1");
    // K and Q also find rooks away from the corners, here g and b: bits 6, 1, 14 and 9 make
    // 0x4242. Such rights are written back as file letters, since KQkq is kept for the corner
    // rooks.
    EXPECT_EQ(position.state().castling_rights, (1 << 6) | (1 << 1) | (1 << 14) | (1 << 9));
    EXPECT_EQ(position.to_fen(), "1r3kr1/8/8/8/8/8/8/1R3KR1 w BGbg - 0 1");
}

TEST(FenInput, EnPassantFieldReadsFileAndRankThreeOrSix) {
    ChessPosition position(board_tables());
    position.fen("4k3/8/8/8/4Pp2/8/8/4K3 b - e3 0 1");
    // Squares count from a1 = 0 along the ranks, so e3 is 2 * 8 + 4 = 20 and d6 is 5 * 8 + 3 = 43.
    EXPECT_EQ(position.state().en_passant, 20);
    position.fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    EXPECT_EQ(position.state().en_passant, 43);
    position.fen("4k3/8/8/3pP3/8/8/8/4K3 w - d9 0 1");
    // The impossible rank 9 is read as rank six: d9 gives the same square as d6 and is written
    // back as d6.
    EXPECT_EQ(position.state().en_passant, 43);
    EXPECT_EQ(position.to_fen(), "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    position.fen("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
    // The same object held d6 a moment ago, so this also shows that "-" clears the old square.
    EXPECT_EQ(position.state().en_passant, NoSquare);
}

struct MendCase {
    std::string name;
    std::string fen;
    std::string written;  // the position as the engine keeps it
};

class MendedFen : public ::testing::TestWithParam<MendCase> {};

// Unsupported parts are dropped one by one and the rest of the text stands. With "AC" and a single
// rook on a1, A survives and is written as Q, while C names an empty square and goes.
TEST_P(MendedFen, UnsupportedRightsAndSquaresAreDropped) {
    ChessPosition position(board_tables());
    position.fen(GetParam().fen);
    EXPECT_EQ(position.to_fen(), GetParam().written);
    // The comparison position is set from the mended text, so a dropped right or square that still
    // lingered in the state or the full key would show up here.
    expect_matches_fresh_position(position);
    EXPECT_GT(perft(position, 2), 0u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, MendedFen, ::testing::Values(
    MendCase{"RightWithoutRook", "4k3/8/8/8/8/8/8/4K2R w KQ - 0 1",
             "4k3/8/8/8/8/8/8/4K2R w K - 0 1"},
    MendCase{"RightNamingAnEnemyRook", "4k3/8/8/8/8/8/8/r3K2R w KQ - 0 1",
             "4k3/8/8/8/8/8/8/r3K2R w K - 0 1"},
    MendCase{"FileLetterWithoutRook", "4k3/8/8/8/8/8/8/R3K3 w AC - 0 1",
             "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1"},
    MendCase{"KingOffItsBackRank", "r3k2r/8/8/8/8/8/4K3/R6R w KQkq - 0 1",
             "r3k2r/8/8/8/8/8/4K3/R6R w kq - 0 1"},
    MendCase{"EnPassantWithoutThePawnBeyond", "4k3/8/8/8/8/8/8/4K3 w - e6 0 1",
             "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
    MendCase{"EnPassantOnTheWrongRankForTheSide", "4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1",
             "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1"},
    MendCase{"EnPassantSquareOccupied", "4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1",
             "4k3/8/3n4/3pP3/8/8/8/4K3 w - - 0 1"},
    MendCase{"EnPassantBesideOwnPawn", "4k3/8/8/3PP3/8/8/8/4K3 w - d6 0 1",
             "4k3/8/8/3PP3/8/8/8/4K3 w - - 0 1"}),
    test::CaseName());
// clang-format on

// Each start keeps the rights of both its rooks, and its key follows the rights mask
// (corner keys, plus the mask itself when a rook stands on files b..g).
TEST(FenInput, EveryChess960StartKeepsItsRightsAndKey) {
    const KeyTables& keys = board_tables().keys;
    ChessPosition position(board_tables());
    for (int n = 0; n < 960; ++n) {
        const std::string fen = chess960_start(n);
        position.fen(fen);
        // The expected mask comes from the rooks on the first rank alone; Black's back rank
        // mirrors White's, so each rook file sets bit file and bit 8 + file.
        std::uint16_t expected_rights = 0;
        for (int file = 0; file < 8; ++file)
            if (position.piece_on(file) == white_rook)
                expected_rights |= std::uint16_t((1u << file) | (1u << (8 + file)));
        const std::uint16_t rights = position.state().castling_rights;
        ASSERT_EQ(rights, expected_rights) << fen;
        // The side key is part of the full key when White is to move, as in all these starts. No
        // en passant term is needed.
        std::uint64_t key = position.keys.piece_key() ^ keys.side;
        key ^= (rights & 0x0001) ? keys.castling[white_a_side_key] : 0;
        key ^= (rights & 0x0080) ? keys.castling[white_h_side_key] : 0;
        key ^= (rights & 0x0100) ? keys.castling[black_a_side_key] : 0;
        key ^= (rights & 0x8000) ? keys.castling[black_h_side_key] : 0;
        // The whole mask is mixed in, corner bits included. Rooks on a and f give 0x2121: both
        // a-side keys plus 0x2121 itself. Rooks on a and h give 0x8181, which has no bit in
        // 0x7E7E, so the four corner keys suffice.
        key ^= (rights & 0x7E7E) ? rights : 0;
        ASSERT_EQ(position.full_key(), key) << fen;
    }
}

TEST(FenInput, CheckedSideToMoveIsAccepted) {
    ChessPosition position(board_tables());
    // Check is refused only for the side that is not to move; here the king to move is attacked
    // along the rank, and below by an adjacent queen.
    position.fen("4k3/8/8/8/8/8/8/4K2r w - - 0 1");
    EXPECT_TRUE(position.in_check());
    position.fen("4k3/8/8/8/8/8/3q4/4K3 w - - 0 1");
    EXPECT_TRUE(position.in_check());
}

TEST(FenInput, PromotedPiecesWithMissingPawnsAreAccepted) {
    ChessPosition position(board_tables());
    // The limit case: nine queens are eight more than the first, and exactly eight pawns are
    // missing.
    position.fen("4k3/8/8/8/8/2Q3Q1/QQQQ4/Q3K1QQ w - - 0 1");
    EXPECT_EQ(pop_count(position.pieces(white_queen)), 9);
    // At depth 1 perft takes its count from count_legal_moves, so no MoveList is filled before the
    // bound is checked.
    EXPECT_LE(perft(position, 1), std::uint64_t(MaxMoves));
}

TEST(FenOutput, StartPositionIsWrittenExactly) {
    ChessPosition position(board_tables());
    position.set_start_position();
    EXPECT_EQ(position.to_fen(), StartPositionFen);
    // Each half describes one side, a hex digit per piece kind: the lowest digit is the 8 pawns,
    // the next the 2 knights.
    EXPECT_EQ(position.material.signature, 0x0001222800012228ULL);
    EXPECT_EQ(position.phase(), 0u);
    position.clear();
    EXPECT_EQ(position.to_fen(), ClearedPositionFen);
    // Phase runs from 0 with the full set of pieces to 1024 with none.
    EXPECT_EQ(position.phase(), 1024u);
}

TEST(PositionCopy, CarriesTheHistoryAndStaysIndependent) {
    ChessPosition position(board_tables());
    position.set_start_position();
    make_move(position, legal_move_from_text(position, "e2e4"));
    ChessPosition copy(position);
    EXPECT_EQ(copy.key_history, position.key_history);
    // One state for the set-up and one for the move made.
    EXPECT_EQ(copy.states.size(), 2u);
    // Taking the move back on the copy must leave the original a move ahead, which the last
    // comparison with the start FEN checks.
    unmake_move(copy);
    EXPECT_EQ(copy.to_fen(), StartPositionFen);
    // This literal pins the start position's full key, so any change to the key tables or to how
    // the key is put together fails here.
    EXPECT_EQ(copy.full_key(), 0x463B96181691FC9CULL);
    EXPECT_NE(position.to_fen(), StartPositionFen);
    // Self-assignment must not empty the containers it is about to read from.
    position = position;
    EXPECT_EQ(position.states.size(), 2u);
    // The copy is one move behind at this point, so assignment has to replace a shorter history
    // with a longer one.
    copy = position;
    EXPECT_EQ(copy.full_key(), position.full_key());
}

TEST(MaterialState, PhaseFollowsNonPawnMaterial) {
    EXPECT_EQ(phase_of(0x0001222800012228ULL), 0u);
    EXPECT_EQ(phase_of(0x0001222800012218ULL), 50u);  // one knight fewer
    EXPECT_EQ(phase_of(0), 1024u);
    MaterialState state;
    state.add_piece(white_queen);
    state.add_piece(white_queen);
    state.recompute_phase();
    // Integer division: 1024 * 1800 / 6200 = 297, so the expected phase is 727. Dividing first
    // would give 0 and a phase of 1024.
    EXPECT_EQ(state.phase, 1024u - 1024u * 1800u / 6200u);
    // The key is a sum with one term per piece, so two queens give twice the queen's term:
    // 0x41046A58, which still fits a signed 32-bit value.
    EXPECT_EQ(state.material_key, std::int32_t(0x2082352Cu * 2u));
}

}  // namespace
}  // namespace korvane::test
