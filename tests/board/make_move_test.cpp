// Making and taking back moves: long random games (fixed seeds, with null moves) keep
// every incremental field equal to a position rebuilt from scratch and restore the
// earlier position exactly; plus the specific cases of rights, en passant, clocks, key
// history and repetition.

#include <cstring>

#include "tests/board/board_test_support.h"

namespace korvane::test {
namespace {

// What unmake must bring back at each level, cheap enough to keep one per ply.
struct Snapshot {
    // The board and the current state are kept whole, but the growing stacks only by length, with
    // the last key or current keys beside them.
    BoardPosition board;
    PositionState state;
    std::size_t states;
    std::size_t history;
    std::uint64_t history_back;
    std::uint64_t piece_key;
    std::uint64_t pawn_key;
    std::size_t key_stack;
    std::uint16_t fullmove;
    MaterialState material;

    // Reads key_history.back(), so the position must already have a key in its history, as one set
    // up or loaded from a FEN does.
    explicit Snapshot(const ChessPosition& p)
        : board(p.board),
          state(p.state()),
          states(p.states.size()),
          history(p.key_history.size()),
          history_back(p.key_history.back()),
          piece_key(p.keys.piece_key()),
          pawn_key(p.pawn_key()),
          key_stack(p.keys.piece_key_stack().size()),
          fullmove(p.fullmove_number),
          material(p.material) {}
};

// Takes a second snapshot and compares the two. The assertions return from this function only, so
// a caller's loop carries on after a failure.
void expect_restored(const ChessPosition& p, const Snapshot& s) {
    const Snapshot now(p);
    // Comparing bytes covers fields added to these structs later without a change here, but needs
    // both to stay plain data.
    ASSERT_EQ(std::memcmp(&now.board, &s.board, sizeof(BoardPosition)), 0) << p.to_fen();
    ASSERT_EQ(std::memcmp(&now.state, &s.state, sizeof(PositionState)), 0) << p.to_fen();
    ASSERT_EQ(now.states, s.states);
    ASSERT_EQ(now.history, s.history);
    ASSERT_EQ(now.history_back, s.history_back);
    ASSERT_EQ(now.piece_key, s.piece_key);
    ASSERT_EQ(now.pawn_key, s.pawn_key);
    ASSERT_EQ(now.key_stack, s.key_stack);
    // The snapshot keeps one length for both key stacks, because they must grow and shrink in
    // step.
    ASSERT_EQ(p.keys.pawn_key_stack().size(), s.key_stack);
    ASSERT_EQ(now.fullmove, s.fullmove);
    ASSERT_EQ(now.material, s.material);
}

struct GameCase {
    std::string name;
    std::string fen;
    unsigned seed;
};

class RandomGame : public ::testing::TestWithParam<GameCase> {};

// Plays forward with a snapshot before each move, then unwinds in reverse order, comparing after
// each unmake. The random draws depend on the seed and on the number of legal moves, so a change
// to generation order gives a different game.
TEST_P(RandomGame, MakeMatchesScratchAndUnmakeRestoresEverything) {
    constexpr int Plies = 600;
    ChessPosition position(board_tables());
    position.fen(GetParam().fen);
    // An untouched copy for the final comparison of whole stacks, of which the snapshots keep only
    // the lengths.
    const ChessPosition initial(position);
    std::mt19937 rng(GetParam().seed);
    std::vector<Snapshot> snapshots;
    int made = 0;
    while (made < Plies) {
        std::vector<Move> moves = legal_moves(position);
        // Null moves are made only where the search makes them: not in check.
        if (!position.in_check() && rng() % 8 == 0)
            moves.assign(1, Move());
        // Checkmate or stalemate ends the game, except that a stalemated side may have drawn a
        // null move just above and plays on.
        if (moves.empty())
            break;
        // Taken before the move, so there is one snapshot for each move made and the last one
        // matches the next unmake.
        snapshots.emplace_back(position);
        make_move(position, moves[rng() % moves.size()]);
        ++made;
        expect_matches_fresh_position(position);
        // HasFailure rather than HasFatalFailure, because most of the comparisons use EXPECT,
        // whose failures are not fatal.
        if (HasFailure())
            return;
        if (position.halfmove_clock() > 150 || position.material.signature == 0)
            break;  // keep the game from idling in a bare ending
    }
    while (!snapshots.empty()) {
        unmake_move(position);
        expect_restored(position, snapshots.back());
        snapshots.pop_back();
    }
    // Whole vectors are compared here, so an older entry overwritten during the game is found even
    // though lengths and last entries agreed.
    EXPECT_EQ(position.states.size(), initial.states.size());
    EXPECT_EQ(position.key_history, initial.key_history);
    EXPECT_EQ(position.keys.piece_key_stack(), initial.keys.piece_key_stack());
    EXPECT_EQ(position.keys.pawn_key_stack(), initial.keys.pawn_key_stack());
    EXPECT_EQ(position.to_fen(), initial.to_fen());
    std::cout << made << " plies made and taken back\n";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Seeds, RandomGame, ::testing::Values(
    GameCase{"StartSeed1", StartPositionFen, 1},
    GameCase{"StartSeed2", StartPositionFen, 2},
    GameCase{"StartSeed3", StartPositionFen, 3},
    GameCase{"Kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4},
    GameCase{"Promotions", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 5},
    GameCase{"Chess960KingB1", "rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAha - 0 1", 6},
    GameCase{"Chess960RooksBG", "1r3kr1/pp1bpppp/2n5/1q6/6Q1/2N5/PP1BPPPP/1R3KR1 w GBgb - 0 1", 7},
    GameCase{"EnPassantRich", "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", 8}),
    test::CaseName());
// clang-format on

Move move(ChessPosition& position, const std::string& text) {
    const Move m = legal_move_from_text(position, text);
    // A word of 0 means the text named no legal move. The assertion must be an EXPECT, as ASSERT
    // cannot be used in a function that returns a value; the move is returned even so.
    EXPECT_NE(m.word, 0u) << text << " in " << position.to_fen();
    return m;
}

void play(ChessPosition& position, const std::vector<std::string>& texts) {
    // Each text is looked up in the position the earlier ones have led to, so they must be legal
    // in sequence.
    for (const std::string& text : texts)
        make_move(position, move(position, text));
}

TEST(MakeMove, DoubleStepRecordsEnPassantOnlyBesideAnEnemyPawn) {
    ChessPosition position(board_tables());
    position.set_start_position();
    play(position, {"e2e4"});
    // No black pawn stands on d4 or f4, so no square is recorded.
    EXPECT_EQ(position.state().en_passant, NoSquare);
    EXPECT_EQ(position.halfmove_clock(), 0);
    play(position, {"d7d5", "e4e5", "f7f5"});
    // White's pawn on e5 stands beside f5, so the square passed over is kept: f6 = 5 * 8 + 5 = 45.
    EXPECT_EQ(position.state().en_passant, 45);
    const Move ep = position.convert_to_move("e5f6");
    EXPECT_EQ(ep.code(), MoveCode::en_passant);
    // The captured pawn is named in the move although the target square f6 is empty.
    EXPECT_EQ(ep.capture(), black_pawn);

    // h4 is square 31 and a5 is square 32, neighbours by number but on opposite edges of the
    // board. A neighbour test without a file check would wrongly record h3.
    position.fen("4k3/8/8/p7/8/8/7P/4K3 w - - 0 1");
    play(position, {"h2h4"});
    EXPECT_EQ(position.state().en_passant, NoSquare);
}

TEST(MakeMove, RookMovesAndCapturesOnTheirSquaresEndTheirRights) {
    ChessPosition position(board_tables());
    position.fen("r3k2r/8/8/8/8/8/6B1/R3K2R w KQkq - 0 1");
    play(position, {"h1h2"});
    // Leaving h1 clears bit 7, White's h-side right: 0x8181 becomes 0x8101.
    EXPECT_EQ(position.state().castling_rights, 0x8101);
    play(position, {"e8d8", "g2a8"});
    // The king's step to d8 clears both of Black's bits, 0x8100, and the bishop then takes the
    // rook on a8. White's a-side bit is what remains.
    EXPECT_EQ(position.state().castling_rights, 0x0001);
    unmake_move(position);
    unmake_move(position);
    unmake_move(position);
    // Three unmakes go back past each change, so all four rights must return.
    EXPECT_EQ(position.state().castling_rights, 0x8181);
}

TEST(MakeMove, CaptureAndItsUnmakeLeaveTheKeyHistoryLength) {
    ChessPosition position(board_tables());
    position.fen("4k3/8/8/3p4/4P3/8/8/4K3 w - - 5 9");
    const std::size_t before = position.key_history.size();
    play(position, {"e4d5"});
    // A capture adds two entries: a zero, then the key of the new position. Unmake has to remove
    // both, or the lengths drift apart with each capture taken back.
    EXPECT_EQ(position.key_history.size(), before + 2);
    EXPECT_EQ(position.key_history[before], 0u);
    unmake_move(position);
    EXPECT_EQ(position.key_history.size(), before);
}

TEST(MakeMove, NullMoveSwitchesSideClearsEnPassantAndComesBackExactly) {
    ChessPosition position(board_tables());
    position.fen("4k3/8/8/8/3pP3/8/8/4K3 b - e3 7 30");
    const Snapshot before(position);
    const std::uint64_t key = position.full_key();
    make_move(position, Move());
    EXPECT_EQ(position.side_to_move(), white);
    EXPECT_EQ(position.state().en_passant, NoSquare);
    // A null move counts as a ply: the clock goes from 7 to 8, and the move number rises to 31
    // because Black was the one to pass.
    EXPECT_EQ(position.halfmove_clock(), 8);
    EXPECT_EQ(position.fullmove_number, 31);
    // The key changes by the side key and by the en passant key of file e, index 4, which was in
    // the key because Black's d4 pawn stands beside e4.
    EXPECT_EQ(position.full_key(),
              key ^ board_tables().keys.side ^ board_tables().keys.en_passant[4]);
    unmake_move(position);
    expect_restored(position, before);
}

// Make recomputes only the king lines a move touched; a full recomputation on the same
// board must find nothing to change, after every move three plies deep from every suite
// position (pins through both kings, Chess960 castling, en passant, promotions).
TEST(MakeMove, PinsAndKingRaysEqualAFullRecomputationAfterEveryMove) {
    const std::vector<PerftCase> cases = read_perft_suite();
    // Without this the walk over an empty suite would pass having checked nothing.
    ASSERT_FALSE(cases.empty()) << missing_data(PerftSuiteFile);
    // The walk hands a value from before each move to the check after it; nothing is needed here,
    // so 0 fills the place.
    walk_suite_moves(
        cases, 3, [](const ChessPosition&, Move) { return 0; },
        [](ChessPosition& position, Move m, int) {
            // This must be a copy: update_pins rewrites the current state in place, and a
            // reference would compare that state with itself.
            const PositionState made = position.state();
            position.update_pins();
            // The whole state is compared, so update_pins must also leave the fields unrelated to
            // pins as they were.
            ASSERT_EQ(std::memcmp(&made, &position.state(), sizeof(PositionState)), 0)
                << position.to_fen() << " after " << move_text(m, true);
        });
}

// A word with the null-move code and other fields set, as move_from_squares gives for an
// empty origin, moves no piece.
TEST(MakeMove, WordWithTheNullCodeMovesNoPiece) {
    ChessPosition position(board_tables());
    position.set_start_position();
    const Snapshot before(position);
    // Square 20 is e3, empty in the start position, and 28 is e4.
    const Move m = move_from_squares(position, 20, 28, MoveCode::normal_move);
    ASSERT_EQ(m.code(), MoveCode::nullmove);
    // The word is not zero, so a null move has to be recognised by its code and not by comparing
    // the word with 0.
    ASSERT_NE(m.word, 0u);
    make_move(position, m);
    for (Square s = 0; s < 64; ++s)
        EXPECT_EQ(position.piece_on(s), before.board.squares[s]) << square_name(s);
    for (Piece p = 0; p < PieceCodeCount; ++p)
        EXPECT_EQ(position.pieces(p), before.board.pieces[p]) << "piece code " << p;
    EXPECT_EQ(position.occupancy(), before.board.occupancy);
    unmake_move(position);
    // Unmake must treat the word as a null move too and bring back the state, keys and counters.
    expect_restored(position, before);
}

TEST(Repetition, KnightShuffleRepeatsAndAPawnMoveResetsTheWindow) {
    ChessPosition position(board_tables());
    position.set_start_position();
    play(position, {"g1f3", "g8f6", "f3g1"});
    // The knight on f6 is still away, so the start position has not come back yet.
    EXPECT_FALSE(is_repetition(position));
    play(position, {"f6g8"});
    // One earlier occurrence is enough: the fourth ply brings back the start position with White
    // to move.
    EXPECT_TRUE(is_repetition(position));
    play(position, {"e2e4", "e7e5", "g1f3", "g8f6", "f3g1", "f6g8"});
    // The repeated position is now the one after e7e5, four plies back, so both plies of the
    // window's first position lie behind the pawn moves.
    EXPECT_TRUE(is_repetition(position));
    unmake_move(position);
    // One ply earlier Black's knight is on f6 with Black to move, a position this game has not had
    // before.
    EXPECT_FALSE(is_repetition(position));
}

TEST(Repetition, NullMoveDoesNotResetTheWindow) {
    ChessPosition position(board_tables());
    position.set_start_position();
    play(position, {"g1f3"});
    make_move(position, Move());
    play(position, {"f3g1"});
    make_move(position, Move());
    // White to move in the start position again, through two null moves.
    EXPECT_TRUE(is_repetition(position));
}

TEST(Repetition, CountsPositionsBeforeTheSetUpOnlyThroughMadeMoves) {
    ChessPosition position(board_tables());
    // No castling rights are given on purpose of the test's result: with a right on a1, moving the
    // rook and king would change the rights and the final key would differ from the first.
    position.fen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    play(position, {"a1a2", "e8d8", "a2a1", "d8e8"});
    EXPECT_TRUE(is_repetition(position));
    ChessPosition copy(position);
    // Detection reads the key history, so a copy must carry it to give the same answer.
    EXPECT_TRUE(is_repetition(copy));
}

}  // namespace
}  // namespace korvane::test
