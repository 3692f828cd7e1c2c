// Coordinate move text in both castling notations, conversion of text to moves (the
// unchecked convert_to_move and the legal-only legal_move_from_text), and move words
// built from squares.

#include <stdexcept>

#include "tests/board/board_test_support.h"

namespace korvane::test {
namespace {

TEST(ConvertToMove, ReadsAPawnStepFromTheStartPosition) {
    ChessPosition position = *position_from(StartPositionFen);
    const Move m = position.convert_to_move("e2e4");
    // Squares count from a1 = 0 along the ranks, file plus 8 times rank: e2 is 4 + 8 = 12 and e4
    // is 4 + 24 = 28.
    EXPECT_EQ(m.from(), 12);
    EXPECT_EQ(m.to(), 28);
    EXPECT_EQ(m.piece(), white_pawn);
    EXPECT_EQ(m.code(), MoveCode::normal_move);
    EXPECT_EQ(m.xcode(), xmove_t::xnormal_move);
    // Conversion only reads the text into a move; the board must be as it was.
    EXPECT_EQ(position.to_fen(), StartPositionFen);
}

TEST(ConvertToMove, StandardCastlingTextBecomesKingOntoRook) {
    ChessPosition position = *position_from("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const Move m = position.convert_to_move("e1g1");
    EXPECT_EQ(m.code(), MoveCode::castling);
    EXPECT_EQ(m.from(), 4);
    // The text names g1, but the move stores the rook's square h1 (7) as its target. The king's
    // real destination is worked out again when the move is written in standard notation.
    EXPECT_EQ(m.to(), 7);
    EXPECT_EQ(move_text(m, false), "e1g1");
    EXPECT_EQ(move_text(m, true), "e1h1");
    // The two spellings of queen-side castling, e1c1 and e1a1, are both accepted as input.
    EXPECT_EQ(move_text(position.convert_to_move("e1c1"), false), "e1c1");
    EXPECT_EQ(move_text(position.convert_to_move("e1a1"), true), "e1a1");
}

TEST(ConvertToMove, PromotionLettersAreLowerCaseOnly) {
    ChessPosition position = *position_from("8/4P1k1/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(position.convert_to_move("e7e8q").code(), MoveCode::promo_queen);
    EXPECT_EQ(position.convert_to_move("e7e8n").code(), MoveCode::promo_knight);
    // A capital letter is not rejected here, but it does not promote either: the result is a plain
    // move.
    EXPECT_EQ(position.convert_to_move("e7e8Q").code(), MoveCode::normal_move);
    // The king on g7 is a knight's jump from e8 and on none of the queen's lines, so the check bit
    // has to come from the promoted piece.
    EXPECT_FALSE(position.convert_to_move("e7e8q").gives_check());
    EXPECT_TRUE(position.convert_to_move("e7e8n").gives_check());
}

TEST(ConvertToMove, SetsTheCheckBit) {
    ChessPosition position = *position_from("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    // On a8 the rook attacks e8 along the empty last rank; on a7 it does not.
    EXPECT_TRUE(position.convert_to_move("a1a8").gives_check());
    EXPECT_FALSE(position.convert_to_move("a1a7").gives_check());
}

TEST(ConvertToMove, RejectsMalformedTextWithItsMessage) {
    ChessPosition position = *position_from(StartPositionFen);
    // One text for each way to be malformed: too short, a file beyond h, too long, rank 0, and
    // empty.
    for (const std::string text : {"e2e", "i2e4", "e2e4qq", "e0e4", ""}) {
        try {
            position.convert_to_move(text);
            // Records a failure without leaving the loop, so the remaining texts are still tried.
            ADD_FAILURE() << text << " accepted";
        } catch (const std::logic_error& error) {
            // The message repeats the offending text, which lets a caller see what was rejected.
            EXPECT_EQ(std::string(error.what()),
                      "ChessPosition::convert_to_move(const string& " + text + ")");
        }
    }
}

// Making a move that is not legal would corrupt the position (a man onto its own man,
// castling through pieces), so such texts come back unmade.
TEST(ConvertToMove, IllegalTextLeavesThePositionUntouched) {
    ChessPosition position = *position_from(StartPositionFen);
    // In turn: the king onto its own queen, castling with f1 and g1 occupied, a rook through its
    // own pawn, an empty origin, and a queen through its own pawn. They are well formed, so none
    // of them may throw.
    for (const std::string text : {"e1d1", "e1h1", "a1a8", "e4e5", "d1d7"}) {
        position.convert_to_move(text);
        EXPECT_EQ(position.to_fen(), StartPositionFen) << text;
        // The FEN covers only what the text can express, so the position is also compared with a
        // fresh one.
        expect_matches_fresh_position(position);
    }
}

TEST(MoveFromSquares, RecognisesEnPassantCastlingAndEmptyOrigins) {
    ChessPosition position = *position_from("r3k3/8/8/3pP3/8/8/8/4K2R w Kq d6 0 1");
    // 36 is e5 and 43 is d6. The caller passes normal_move, and the en-passant code comes from the
    // position. The victim is reported as a black pawn although d6 itself is empty.
    const Move ep = move_from_squares(position, 36, 43, MoveCode::normal_move);
    EXPECT_EQ(ep.code(), MoveCode::en_passant);
    EXPECT_EQ(ep.capture(), black_pawn);
    // King e1 onto rook h1 is recognised as castling, and the rook on the target square must not
    // be recorded as captured.
    const Move castle = move_from_squares(position, 4, 7, MoveCode::normal_move);
    EXPECT_EQ(castle.code(), MoveCode::castling);
    EXPECT_EQ(castle.capture(), no_piece);
    // Square 20 is e3, which is empty, so there is no man to move and the result carries the null
    // code.
    EXPECT_EQ(move_from_squares(position, 20, 28, MoveCode::normal_move).code(),
              MoveCode::nullmove);
    // No legality test: a promotion code on a rook move stays in the word.
    EXPECT_EQ(move_from_squares(position, 7, 15, MoveCode::promo_queen).code(),
              MoveCode::promo_queen);
}

TEST(MoveText, WritesNullPromotionsAndBothCastlingNotations) {
    EXPECT_EQ(move_text(Move(), false), "0000");
    EXPECT_EQ(move_text(Move(52, 60, MoveCode::promo_rook, white_pawn, 0), false), "e7e8r");
    // A king on b1 castling with the rook on a1. As the king does not start on the e-file,
    // standard notation also keeps the king-onto-rook text instead of naming the king's
    // destination.
    const Move chess960 = Move(1, 0, MoveCode::castling, white_king, 0);
    EXPECT_EQ(move_text(chess960, false), "b1a1");
    EXPECT_EQ(move_text(chess960, true), "b1a1");
    // The stored target is the rook's square a8 (56); standard notation turns it into c8, the
    // square where the king lands.
    EXPECT_EQ(move_text(Move(60, 56, MoveCode::castling, black_king, 0), false), "e8c8");
    EXPECT_EQ(move_text(Move(60, 56, MoveCode::castling, black_king, 0), true), "e8a8");
}

// The text given and the text expected can differ: "e1g1" is looked up, and the move found is
// written as "e1h1".
struct LegalTextCase {
    std::string name;
    std::string fen;
    std::string text;
    std::string expected;  // king-onto-rook text of the move found, "" for none
};

class LegalMoveFromText : public ::testing::TestWithParam<LegalTextCase> {};

// Unlike convert_to_move, this lookup answers bad text with a null move instead of an exception.
// It is also stricter: "e2e4q" and "e7e8Q" find nothing, and "e7e8" without a letter does not
// default to a queen.
TEST_P(LegalMoveFromText, FindsOnlyLegalMovesAndNeverThrows) {
    ChessPosition position = *position_from(GetParam().fen);
    const std::string before = position.to_fen();
    const Move m = legal_move_from_text(position, GetParam().text);
    // move_text would write a null move as "0000", so word 0 is mapped to the empty string that
    // the table uses for no move.
    EXPECT_EQ(m.word == 0 ? "" : move_text(m, true), GetParam().expected);
    EXPECT_EQ(position.to_fen(), before);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, LegalMoveFromText, ::testing::Values(
    LegalTextCase{"PawnStep", StartPositionFen, "e2e4", "e2e4"},
    LegalTextCase{"NullText", StartPositionFen, "0000", ""},
    LegalTextCase{"EmptyText", StartPositionFen, "", ""},
    LegalTextCase{"Garbage", StartPositionFen, "hello", ""},
    LegalTextCase{"BadFile", StartPositionFen, "i2e4", ""},
    LegalTextCase{"OwnManCaptured", StartPositionFen, "d1d2", ""},
    LegalTextCase{"EmptyOrigin", StartPositionFen, "e4e5", ""},
    LegalTextCase{"OpponentsMan", StartPositionFen, "e7e5", ""},
    LegalTextCase{"PromotionLetterOnAStep", StartPositionFen, "e2e4q", ""},
    LegalTextCase{"StepOntoLastRankWithoutLetter", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8", ""},
    LegalTextCase{"CapitalPromotionLetter", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8Q", ""},
    LegalTextCase{"Underpromotion", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", "e7e8n"},
    LegalTextCase{"CastlingKingStep", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "e1h1"},
    LegalTextCase{"CastlingKingOntoRook", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", "e1h1"},
    LegalTextCase{"CastlingWithoutRight", "r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1", "e1g1", ""},
    LegalTextCase{"Chess960KingB1RookA1", "rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAha - 0 1", "b1a1", "b1a1"},
    LegalTextCase{"MoveIntoCheck", "4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "e1d2", ""},
    LegalTextCase{"PinnedPiece", "4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3", ""},
    LegalTextCase{"EnPassant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "e5d6"}),
    test::CaseName());
// clang-format on

TEST(LegalMoveFromText, CarriesTheCheckBit) {
    ChessPosition position = *position_from("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    // The move found must carry the same check information as one built by convert_to_move for
    // this position.
    EXPECT_TRUE(legal_move_from_text(position, "a1a8").gives_check());
    EXPECT_FALSE(legal_move_from_text(position, "a1a7").gives_check());
}

}  // namespace
}  // namespace korvane::test
