/*
 * Checks the way from a position to the text of a book move: the position's key selects a record,
 * its move field becomes a board move, and an illegal move yields an empty text. Each test sets up
 * a position, writes a book and then asks for an answer, in both castling notations where they
 * differ. Some books are keyed by the position itself and others by fixed published keys, which
 * also tests the key computation. The last tests play moves on the shared position to show that
 * the book falls silent once the game has too many states.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "board/make_move.h"
#include "board/move_text.h"
#include "book/book.h"
#include "book_test_files.h"
#include "tests/support/case_name.h"
#include "tests/support/positions.h"
#include "tests/support/scratch_directory.h"

namespace korvane {
namespace {

using test::board_tables;
using test::book_move;
using test::ScratchDirectory;

class BookMoveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()) << "cannot create a temporary directory"; }

    // A book whose only record is the move for the position's current key.
    void write_single_record_book(std::uint16_t move) {
        // The record is keyed by the position as it stands at this moment, so set the position
        // first. With a single record of weight 1, the draw has one possible outcome.
        const std::string path = dir.path("book.bin");
        test::write_book(path, {{position.full_key(), move, 1, 0}});
        book.open(path);
    }

    // A failed ASSERT leaves this helper, not the test that called it, so an illegal text is
    // reported but the test goes on with the position unmoved. Each successful call adds one entry
    // to position.states.
    void play(const std::string& text) {
        const Move m = legal_move_from_text(position, text);
        ASSERT_FALSE(m.is_null()) << text << " is not legal in " << position.to_fen();
        make_move(position, m);
    }

    ScratchDirectory dir;
    Book book;
    ChessPosition position{board_tables()};
};

// ---------------------------------------------------------------- conversion and legality

struct ConversionCase {
    const char* name;
    const char* fen;
    // The raw field as stored in the file, which may name a move that is impossible in the
    // position.
    std::uint16_t move;
    const char* standard_text;  // empty: no book move
    // Differs from standard_text for castling, where it names the rook's square instead of the
    // king's destination.
    const char* chess960_text;
};

void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class BookMoveConversionTest : public BookMoveTest,
                               public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(BookMoveConversionTest, OnlyLegalBookMovesAnswerAndCastlingFollowsTheNotation) {
    const ConversionCase& c = GetParam();
    // Has to come before the book is written, because the record takes its key from this position.
    position.fen(c.fen);
    const std::string fen_before = position.to_fen();
    const std::uint64_t key_before = position.full_key();
    write_single_record_book(c.move);
    EXPECT_EQ(book.move_text_for(position, false), c.standard_text);
    EXPECT_EQ(book.move_text_for(position, true), c.chess960_text);
    // Asking the book must leave the position as it was. Placement, key and the single state of a
    // newly set position are compared, so a move tried out and not taken back would show.
    EXPECT_EQ(position.to_fen(), fen_before);
    EXPECT_EQ(position.full_key(), key_before);
    EXPECT_EQ(position.states.size(), 1u);
}

constexpr const char* Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// A book move castles by going from the king to its own rook: e1 to h1 is 4 to 7, printed as e1g1
// or e1h1 depending on notation. The field 4 to 6, the king's real path, is therefore not castling
// and gets no answer.
constexpr const char* Castles = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
constexpr const char* BlackCastles = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1";
// The pieces stand as in Castles, so a refusal here can come from the missing rights alone.
constexpr const char* NoRights = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w - - 0 1";
// The rook on f8 looks down the open f-file at f1. That forbids castling short, which passes over
// f1, and also the plain king step from 4 to 5.
constexpr const char* FAttacked = "4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1";
// Both a missing promotion piece and the dropped value 5 leave a pawn move to the last rank
// without a piece, which is illegal.
constexpr const char* Promotes = "k7/4P3/8/8/8/8/8/4K3 w - - 0 1";
// The bishop on e2 stands between its king and the rook on e7, so 12 to 19, e2 to d3, would expose
// the king.
constexpr const char* PinnedBishop = "4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1";
// The pawn goes from e5 (36) to the empty square d6 (43), which is legal just because the FEN
// names d6 as the en-passant square.
constexpr const char* EnPassant = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1";

// Squares: a1 0, e1 4, h1 7, e2 12, e4 28, e7 52, e8 60, a8 56, h8 63.
INSTANTIATE_TEST_SUITE_P(
    Moves,
    BookMoveConversionTest,
    ::testing::Values(
        ConversionCase{"PawnDoubleStep", Start, book_move(12, 28), "e2e4", "e2e4"},
        ConversionCase{"KnightMove", Start, book_move(6, 21), "g1f3", "g1f3"},
        ConversionCase{"WhiteShortCastling", Castles, book_move(4, 7), "e1g1", "e1h1"},
        ConversionCase{"WhiteLongCastling", Castles, book_move(4, 0), "e1c1", "e1a1"},
        ConversionCase{"BlackShortCastling", BlackCastles, book_move(60, 63), "e8g8", "e8h8"},
        ConversionCase{"BlackLongCastling", BlackCastles, book_move(60, 56), "e8c8", "e8a8"},
        ConversionCase{"CastlingWithoutTheRight", NoRights, book_move(4, 7), "", ""},
        ConversionCase{"CastlingThroughAnAttackedSquare", FAttacked, book_move(4, 7), "", ""},
        ConversionCase{"KingTwoStepsIsNotCastling", Castles, book_move(4, 6), "", ""},
        ConversionCase{"QueenPromotion", Promotes, book_move(52, 60, 4), "e7e8q", "e7e8q"},
        ConversionCase{"KnightPromotion", Promotes, book_move(52, 60, 1), "e7e8n", "e7e8n"},
        ConversionCase{"PromotionPieceFiveDropped", Promotes, book_move(52, 60, 5), "", ""},
        ConversionCase{"PromotionWithoutAPiece", Promotes, book_move(52, 60), "", ""},
        ConversionCase{"PromotionPieceOnAKnightMove", Start, book_move(6, 21, 4), "", ""},
        ConversionCase{"FromEqualsTo", Start, book_move(12, 12), "", ""},
        ConversionCase{"EmptyFromSquare", Start, book_move(28, 36), "", ""},
        ConversionCase{"EnemyPiece", Start, book_move(52, 36), "", ""},
        ConversionCase{"OntoOwnPiece", Start, book_move(3, 11), "", ""},
        ConversionCase{"BlockedRook", Start, book_move(0, 16), "", ""},
        ConversionCase{"PinnedPiece", PinnedBishop, book_move(12, 19), "", ""},
        ConversionCase{"KingIntoCheck", FAttacked, book_move(4, 5), "", ""},
        ConversionCase{"EnPassantCapture", EnPassant, book_move(36, 43), "e5d6", "e5d6"},
        ConversionCase{"ZeroMoveField", Start, 0, "", ""}),
    test::CaseName());

TEST_F(BookMoveTest, ALegalBookMoveCarriesItsCheckBit) {
    position.fen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    // From a8 the rook attacks the king on e8 along the open rank; from a2 it does not.
    EXPECT_TRUE(legal_book_move(position, book_move(0, 56)).gives_check());
    EXPECT_FALSE(legal_book_move(position, book_move(0, 8)).gives_check());
}

TEST_F(BookMoveTest, BookMoveToMoveRecognisesCastlingAndPromotion) {
    position.fen(Castles);
    // The field has no mark for castling, so it has to be recognised from the board: a king moving
    // onto its own rook. Promotion is coded in the field itself, 1 for a knight up to 4 for a
    // queen.
    EXPECT_EQ(book_move_to_move(position, book_move(4, 7)).code(), MoveCode::castling);
    EXPECT_EQ(book_move_to_move(position, book_move(4, 0)).code(), MoveCode::castling);
    position.fen(Promotes);
    EXPECT_EQ(book_move_to_move(position, book_move(52, 60, 4)).code(), MoveCode::promo_queen);
    EXPECT_EQ(book_move_to_move(position, book_move(52, 60, 3)).code(), MoveCode::promo_rook);
    EXPECT_EQ(book_move_to_move(position, book_move(52, 60, 2)).code(), MoveCode::promo_bishop);
    EXPECT_EQ(book_move_to_move(position, book_move(52, 60, 1)).code(), MoveCode::promo_knight);
    // A zero field must become the null move, not a move from a1 to a1.
    EXPECT_TRUE(book_move_to_move(position, 0).is_null());
}

// ---------------------------------------------------------------- keys

struct PublishedKeyCase {
    const char* name;
    const char* fen;
    std::uint64_t key;  // printed with the Polyglot book format
    const char* move_text;
    std::uint16_t move;
};

void PrintTo(const PublishedKeyCase& c, std::ostream* os) { *os << c.name; }

class BookKeyTest : public BookMoveTest, public ::testing::WithParamInterface<PublishedKeyCase> {};

// The record's key comes from the table, not from full_key(), so a move is found only if the key
// computed from the FEN equals the published one. A helper that wrote the position's own key would
// hide an error in the computation.
TEST_P(BookKeyTest, APositionSetFromFenFindsTheRecordsOfItsPublishedKey) {
    const PublishedKeyCase& c = GetParam();
    const std::string path = dir.path("book.bin");
    test::write_book(path, {{c.key, c.move, 1, 0}});
    book.open(path);
    position.fen(c.fen);
    EXPECT_EQ(book.move_text_for(position, false), c.move_text);
}

// Keys as printed with the format and as written by polyglot make-book for these games.
INSTANTIATE_TEST_SUITE_P(
    Positions,
    BookKeyTest,
    ::testing::Values(
        PublishedKeyCase{"StartPosition", Start, 0x463B96181691FC9CULL, "e2e4", book_move(12, 28)},
        // GUIs write the en-passant square after every double step; the format keys it only
        // when a pawn stands ready to capture.
        PublishedKeyCase{"AfterE4WithEnPassantSquare",
                         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
                         0x823C9B50FD114196ULL, "e7e5", book_move(52, 36)},
        PublishedKeyCase{"AfterE4WithoutEnPassantSquare",
                         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
                         0x823C9B50FD114196ULL, "e7e5", book_move(52, 36)},
        PublishedKeyCase{"EnPassantCapturePossible",
                         "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
                         0x22A48B5A8E47FF78ULL, "e5f6", book_move(36, 45)},
        PublishedKeyCase{"AfterE4D5WithEnPassantSquare",
                         "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2",
                         0x0756B94461C50FB0ULL, "e4e5", book_move(28, 36)},
        PublishedKeyCase{"AfterE4D5E5",
                         "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2",
                         0x662FAFB965DB29D4ULL, "f7f5", book_move(53, 37)},
        PublishedKeyCase{"AfterWhiteKingMove",
                         "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3",
                         0x652A607CA3F242C1ULL, "e8f7", book_move(60, 53)},
        PublishedKeyCase{"AfterBothKingMoves",
                         "rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4",
                         0x00FDD303C946BDD9ULL, "g1f3", book_move(6, 21)}),
    test::CaseName());

// ---------------------------------------------------------------- the young game

TEST_F(BookMoveTest, TheBookAnswersUpToTwentyFourStatesAndNotAfter) {
    // Knights out and back: the start position recurs every four plies, and the
    // position after Nf3 Nf6 Ng1 every four plies from the third.
    const char* shuffle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    position.set_start_position();
    const std::uint64_t start_key = position.full_key();
    // A first pass over three plies, done just to learn the key of the position after them, with
    // Black to move and the knight still on f6.
    for (int i = 0; i < 3; ++i)
        play(shuffle[i]);
    const std::uint64_t third_ply_key = position.full_key();
    const std::string path = dir.path("book.bin");
    test::write_book(
        path, {{third_ply_key, book_move(45, 62), 1, 0}, {start_key, book_move(12, 28), 1, 0}});
    book.open(path);

    // Starting over is needed to bring the state count back to 1; the three plies played above
    // would otherwise count towards the limit.
    position.set_start_position();
    for (int ply = 0; ply < 28; ++ply) {
        const std::string answer = book.move_text_for(position, false);
        // The starting position counts as a state, so there are ply + 1 of them before the move
        // below is played.
        const std::size_t states = position.states.size();
        SCOPED_TRACE("after " + std::to_string(ply) + " plies");
        // The limit comes first because the keys go on matching: with a limit of 24, ply 23 has 24
        // states and still answers f6g8, while ply 24 has the start position again but 25 states
        // and gives nothing. Plies that leave 1 or 2 when divided by 4 have no record and are
        // empty at any count.
        if (states > BookMaxStates)
            EXPECT_EQ(answer, "");
        else if (ply % 4 == 0)
            EXPECT_EQ(answer, "e2e4");
        else if (ply % 4 == 3)
            EXPECT_EQ(answer, "f6g8");
        else
            EXPECT_EQ(answer, "");
        play(shuffle[ply % 4]);
    }
    // One starting state plus 28 plies, which confirms that the loop did pass the limit and that
    // no move was refused.
    EXPECT_EQ(position.states.size(), 29u);
}

TEST_F(BookMoveTest, ANewFenRestartsTheYoungGame) {
    position.set_start_position();
    write_single_record_book(book_move(12, 28));
    // Six rounds of four plies return to the start position with 25 states. The key matches the
    // record again, so the silence checked below is due to the length of the game alone.
    for (int i = 0; i < 6; ++i)
        for (const char* text : {"g1f3", "g8f6", "f3g1", "f6g8"})
            play(text);
    ASSERT_EQ(book.move_text_for(position, false), "");
    // Setting the position drops the earlier states, and the same open book answers again without
    // being reopened.
    position.set_start_position();
    EXPECT_EQ(book.move_text_for(position, false), "e2e4");
}

}  // namespace
}  // namespace korvane
