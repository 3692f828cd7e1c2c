// Position keys against the published Polyglot test keys, and the pawn key.

#include "tests/board/board_test_support.h"

namespace korvane::test {
namespace {

// The moves are played in order from the start position, and the key is the one expected after the
// last of them. An empty list tests the start position itself.
struct KeyCase {
    std::string name;
    std::vector<std::string> moves;
    std::uint64_t key;
};

class PolyglotKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PolyglotKeys, KeyAfterMovesEqualsThePublishedKey) {
    ChessPosition position(board_tables());
    position.set_start_position();
    for (const std::string& text : GetParam().moves) {
        const Move m = legal_move_from_text(position, text);
        // Stops at a text that is not legal; making the null move instead would pass the turn and
        // compare the key of another position.
        ASSERT_NE(m.word, 0u) << text;
        make_move(position, m);
    }
    EXPECT_EQ(position.full_key(), GetParam().key);
    // A position set from its own FEN has the same key.
    ChessPosition from_fen(board_tables());
    // The round trip also ties the FEN writer to the key. After e2e4 no black pawn can capture on
    // e3, so the Polyglot key has no en-passant part, while a FEN that names such a square has it
    // keyed on reading. The written FEN must therefore leave that square out.
    from_fen.fen(position.to_fen());
    EXPECT_EQ(from_fen.full_key(), GetParam().key);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(BookFormatExamples, PolyglotKeys, ::testing::Values(
    KeyCase{"StartPosition", {}, 0x463B96181691FC9CULL},
    KeyCase{"AfterE4", {"e2e4"}, 0x823C9B50FD114196ULL},
    KeyCase{"AfterE4D5", {"e2e4", "d7d5"}, 0x0756B94461C50FB0ULL},
    KeyCase{"AfterE4D5E5", {"e2e4", "d7d5", "e4e5"}, 0x662FAFB965DB29D4ULL},
    KeyCase{"AfterE4D5E5F5", {"e2e4", "d7d5", "e4e5", "f7f5"}, 0x22A48B5A8E47FF78ULL},
    KeyCase{"AfterKe2", {"e2e4", "d7d5", "e4e5", "f7f5", "e1e2"}, 0x652A607CA3F242C1ULL},
    KeyCase{"AfterKf7", {"e2e4", "d7d5", "e4e5", "f7f5", "e1e2", "e8f7"}, 0x00FDD303C946BDD9ULL},
    KeyCase{"AfterC4", {"a2a4", "b7b5", "h2h4", "b5b4", "c2c4"}, 0x3C8123EA7B067637ULL},
    KeyCase{"AfterRa3", {"a2a4", "b7b5", "h2h4", "b5b4", "c2c4", "b4c3", "a1a3"},
            0x5C3F9B829B279560ULL}),
    test::CaseName());
// clang-format on

TEST(PositionKeys, InnerRookRightsFoldTheRightsMaskIntoTheKey) {
    ChessPosition corners(board_tables());
    corners.fen("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    ChessPosition inner(board_tables());
    // Rooks on a1 and b1 with the right belonging to b1, so the right cannot be described as plain
    // queen-side castling with the corner rook.
    inner.fen("4k3/8/8/8/8/8/8/RR2K2R w BH - 0 1");
    const KeyTables& keys = board_tables().keys;
    const std::uint64_t pieces = inner.keys.piece_key();
    const std::uint64_t side = keys.side;
    // The rights for b1 (square 1) and h1 (square 7) give the mask 0x02 + 0x80 = 0x82, which is
    // XORed in. The h-side right still adds its table value, but the b1 right does not add the
    // a-side one. The side value is present because white is to move.
    EXPECT_EQ(inner.full_key(), pieces ^ keys.castling[white_h_side_key] ^ 0x82u ^ side);
    // With both rooks in the corners, each right adds its table value and no mask is folded in.
    EXPECT_EQ(corners.full_key(), corners.keys.piece_key() ^ keys.castling[white_h_side_key]
                                      ^ keys.castling[white_a_side_key] ^ side);
}

TEST(PositionKeys, EnPassantSquareFromFenIsKeyedOnlyWhenTheBoardSupportsIt) {
    ChessPosition with(board_tables());
    with.fen("4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1");
    ChessPosition without(board_tables());
    without.fen("4k3/8/8/8/4P3/8/8/4K3 b - - 0 1");
    // Kept as given (no black pawn can capture), so the key includes the file-e value.
    EXPECT_EQ(with.full_key(), without.full_key() ^ board_tables().keys.en_passant[4]);
}

TEST(PawnKey, IsZeroWithoutPawnsAndIgnoresPiecesAndSide) {
    ChessPosition position(board_tables());
    position.fen("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    EXPECT_EQ(position.pawn_key(), 0u);

    // Loads a new position into the same object, so the pawn key must be computed afresh. The
    // pawns on e2 (12) and e7 (52) give two values of the piece-square table, XORed together.
    position.fen("4k3/4p3/8/8/8/8/4P3/R3K2R w KQ - 0 1");
    const std::uint64_t pawns = position.pawn_key();
    EXPECT_EQ(pawns, board_tables().keys.piece_square[white_pawn][12]
                         ^ board_tables().keys.piece_square[black_pawn][52]);
    make_move(position, legal_move_from_text(position, "a1a5"));
    EXPECT_EQ(position.pawn_key(), pawns);
    // A null move for black leaves the pawns alone and gives the turn back to white, which the
    // e2e4 below needs.
    make_move(position, Move());
    EXPECT_EQ(position.pawn_key(), pawns);
    make_move(position, legal_move_from_text(position, "e2e4"));
    EXPECT_NE(position.pawn_key(), pawns);
    // Takes back just the pawn move, after which the key must equal the one saved before it.
    unmake_move(position);
    EXPECT_EQ(position.pawn_key(), pawns);
}

// The keys the search computes ahead of a move, to start loading table slots, against the
// keys make produces: a key said to be known must be the key, and the pawn key is exact for
// every move but promotions and en-passant captures.
struct KeysAhead {
    // Zero means that the key could not be told ahead of the move.
    std::uint64_t known;
    std::uint64_t pawns;
    // Written before the move is made, because the position has already moved on when a mismatch
    // is reported.
    std::string fen;
};

TEST(PositionKeys, KeysComputedAheadOfAMoveEqualTheKeysAfterIt) {
    const std::vector<PerftCase> cases = read_perft_suite();
    ASSERT_FALSE(cases.empty()) << missing_data(PerftSuiteFile);
    walk_suite_moves(
        cases, 2,
        [](const ChessPosition& position, Move m) {
            // Runs before the move is made; the result is handed to the second function, which
            // sees the position after it.
            return KeysAhead{position.known_key_after_quiet(m), position.likely_pawn_key_after(m),
                             position.to_fen()};
        },
        [](const ChessPosition& position, Move m, const KeysAhead& ahead) {
            // A zero makes no promise and is skipped; any other value must be the exact key.
            if (ahead.known != 0) {
                ASSERT_EQ(ahead.known, position.full_key())
                    << ahead.fen << " " << move_text(m, true);
            }
            // These two change the pawns in ways a plain step or capture does not: the moving pawn
            // becomes another piece, or the victim stands beside the target square, not on it.
            if (!is_promotion(m.code()) && m.code() != MoveCode::en_passant) {
                ASSERT_EQ(ahead.pawns, position.pawn_key())
                    << ahead.fen << " " << move_text(m, true);
            }
        });
}

}  // namespace
}  // namespace korvane::test
