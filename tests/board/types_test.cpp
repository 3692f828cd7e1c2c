/*
 * Pins down the bit layouts and error texts of the board's basic values: square sets, square
 * names, piece codes and packed moves. Simple properties are checked directly, while tables of
 * cases feed parameterised tests for bad square texts, piece codes, promotions and move fields.
 * Expected exceptions go through one helper that compares the whole message, so rewording an
 * engine error breaks these tests. The tests carry nothing over to one another and need no order,
 * but two of them capture the process's stdout and must end that capture themselves.
 */
#include "board/types.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>
#include <string>

#include "board/bitboard.h"
#include "tests/support/case_name.h"

namespace korvane {
namespace {

using test::CaseName;

// The engine's errors are identified by their exact text, blanks included.
void expect_logic_error(const std::function<void()>& action, const std::string& message) {
    // The recorded failure is non-fatal, so a call that returns normally is reported and the test
    // goes on. An exception not derived from std::logic_error passes through the helper and fails
    // the test in the framework.
    try {
        action();
        ADD_FAILURE() << "no exception, expected \"" << message << "\"";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(error.what(), message);
    }
}

// --- Bit scan and counting -------------------------------------------------------------

TEST(BitScanTest, EverySingleSquareScansToItself) {
    for (Square s = 0; s < 64; ++s)
        EXPECT_EQ(lowest_square(square_bb[s]), s) << s;
}

// Index 64 is a readable entry of square_bb holding the empty set, so code may look up NoSquare
// without a branch. Shrinking the table to 64 entries would break that.
TEST(BitScanTest, EmptySetScansToNoSquareAndSquare64MapsToEmptySet) {
    EXPECT_EQ(lowest_square(0), NoSquare);
    EXPECT_EQ(square_bb[NoSquare], Bitboard(0));
}

TEST(BitScanTest, LowestOfSeveralSquaresIsFoundAndLoopsVisitSquaresInOrder) {
    EXPECT_EQ(lowest_square(0x8000000000000000ULL | 0x0000010000000000ULL), 40);
    Bitboard set = square_bb[63] | square_bb[5] | square_bb[31];
    // pop_lowest returns the lowest square and also removes it from its argument, so a loop over a
    // set ends by itself: {5, 31, 63} is empty after three calls, and a fourth gives NoSquare.
    EXPECT_EQ(pop_lowest(set), 5);
    EXPECT_EQ(pop_lowest(set), 31);
    EXPECT_EQ(pop_lowest(set), 63);
    EXPECT_EQ(set, Bitboard(0));
    EXPECT_EQ(pop_lowest(set), NoSquare);
}

TEST(PopCountTest, CountsEmptyFullAndPatternedSets) {
    EXPECT_EQ(pop_count(0), 0);
    EXPECT_EQ(pop_count(~Bitboard(0)), 64);
    EXPECT_EQ(pop_count(LightSquares), 32);
    EXPECT_EQ(pop_count(EdgeSquares), 28);
    EXPECT_EQ(pop_count(square_bb[0] | square_bb[63]), 2);
}

// Up to 15 squares, placed anywhere: the short count must agree with the full one, the worst
// case being all of them in the top bytes, where the partial sums are largest.
TEST(PopCountTest, ShortCountAgreesUpToFifteenSquares) {
    std::mt19937_64 random(2026);
    for (int n = 0; n <= 15; ++n) {
        // Shifting a 64-bit value by 64 is undefined, so n = 0 has its own branch. For n = 15 the
        // shift is 49, which fills squares 49 to 63 in top and squares 0 to 14 in bottom.
        const Bitboard top = n == 0 ? 0 : ~Bitboard(0) << (64 - n);
        const Bitboard bottom = n == 0 ? 0 : ~Bitboard(0) >> (64 - n);
        EXPECT_EQ(pop_count_max15(top), n);
        EXPECT_EQ(pop_count_max15(bottom), n);
        for (int trial = 0; trial < 200; ++trial) {
            // A repeated square leaves the count unchanged, so the loop draws until n different
            // squares are set instead of drawing n times.
            Bitboard set = 0;
            while (pop_count(set) < n)
                set |= square_bb[random() % 64];
            ASSERT_EQ(pop_count_max15(set), n) << std::hex << set;
        }
    }
}

// --- Square text -----------------------------------------------------------------------

TEST(SquareNameTest, NamesCornersCentreAndNoSquare) {
    EXPECT_EQ(square_name(0), "a1");
    EXPECT_EQ(square_name(7), "h1");
    EXPECT_EQ(square_name(28), "e4");
    EXPECT_EQ(square_name(63), "h8");
    // 64 is a valid input with a name of its own; errors begin at 65 and below 0.
    EXPECT_EQ(square_name(64), "no_square");
}

TEST(SquareNameTest, ValuesOutsideTheBoardThrowWithTheValue) {
    expect_logic_error([] { square_name(65); }, "Square::name()const msquare=65");
    expect_logic_error([] { square_name(-1); }, "Square::name()const msquare=-1");
}

TEST(SquareFromTextTest, EveryNameReadsBackAsItsSquare) {
    for (Square s = 0; s < 64; ++s)
        EXPECT_EQ(square_from_text(square_name(s)), s);
}

// The square is file + 8 * rank, both counted from 0, and the bounds apply to that sum alone, so
// i1 passes. In the error table below, a9 gives 64, a0 gives -8, the character before a gives -1
// and i8 gives 8 + 56 = 64, all outside 0 to 63.
TEST(SquareFromTextTest, OnlyTheCombinedResultIsRangeChecked) {
    // File i of rank 1 is one past h1, which is a2.
    EXPECT_EQ(square_from_text("i1"), 8);
}

// A text that must be refused, with its exact message. A wrong length and a wrong range are
// separate errors.
struct BadSquareText {
    const char* name;
    const char* text;
    const char* message;
};

class SquareFromTextErrorTest : public testing::TestWithParam<BadSquareText> {};

TEST_P(SquareFromTextErrorTest, Throws) {
    const BadSquareText& c = GetParam();
    expect_logic_error([&] { square_from_text(c.text); }, c.message);
}

const BadSquareText BadSquareTexts[] = {
    {"RankNine", "a9", "Square::Square(string)  out of range"},
    {"RankZero", "a0", "Square::Square(string)  out of range"},
    {"FileBeforeA", "`1", "Square::Square(string)  out of range"},
    {"PastH8", "i8", "Square::Square(string)  out of range"},
    {"OneCharacter", "e", "Square::Square(string)  size() error"},
    {"ThreeCharacters", "e44", "Square::Square(string)  size() error"},
    {"Empty", "", "Square::Square(string)  size() error"},
};

INSTANTIATE_TEST_SUITE_P(BadTexts,
                         SquareFromTextErrorTest,
                         testing::ValuesIn(BadSquareTexts),
                         CaseName());

// --- Pieces ----------------------------------------------------------------------------

struct PieceCase {
    Piece code;
    // Whether piece_value and piece_name accept the code. When false, value and name are not read.
    bool valid;
    int value;
    int abs_value;
    const char* name;
};

// Codes 7 and 8 are no pieces; 15 has kind 7 like 7.
const PieceCase PieceCases[] = {
    {0, true, 0, 0, "no piece"},
    {1, true, 100, 100, "white pawn"},
    {2, true, 300, 300, "white knight"},
    {3, true, 300, 300, "white bishop"},
    {4, true, 500, 500, "white rook"},
    {5, true, 900, 900, "white queen"},
    {6, true, 4000, 4000, "white king"},
    {7, false, 0, 0, nullptr},
    {8, false, 0, 0, nullptr},
    {9, true, -100, 100, "black pawn"},
    {10, true, -300, 300, "black knight"},
    {11, true, -300, 300, "black bishop"},
    {12, true, -500, 500, "black rook"},
    {13, true, -900, 900, "black queen"},
    {14, true, -4000, 4000, "black king"},
    {15, false, 0, 0, nullptr},
};

std::string piece_case_name(const testing::TestParamInfo<PieceCase>& info) {
    return "Code" + std::to_string(info.param.code);
}

class PieceTest : public testing::TestWithParam<PieceCase> {};

TEST_P(PieceTest, HasItsValueAbsoluteValueAndName) {
    const PieceCase& c = GetParam();
    if (c.valid) {
        EXPECT_EQ(piece_value(c.code), c.value);
        EXPECT_EQ(piece_name(c.code), c.name);
    } else {
        // piece_value prints the bad code before it throws, so capturing starts ahead of the call.
        // The framework permits one stdout capture at a time, and GetCapturedStdout ends this one.
        testing::internal::CaptureStdout();
        expect_logic_error([&] { piece_value(c.code); }, "Piece::value out of range");
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Piece: " + std::to_string(c.code) + "\n");
        expect_logic_error([&] { piece_name(c.code); }, "Piece::unknown piece");
    }
    // The absolute value depends on the kind, not on the code being a real piece: 7 and 15 throw,
    // while 8 yields 0 although piece_value and piece_name reject it.
    if (piece_kind(c.code) == 7)
        expect_logic_error([&] { piece_abs_value(c.code); }, "Piece::abs_value out of range:");
    else
        EXPECT_EQ(piece_abs_value(c.code), c.abs_value);
}

INSTANTIATE_TEST_SUITE_P(AllCodes, PieceTest, testing::ValuesIn(PieceCases), piece_case_name);

TEST(PieceTest, NegativeCodesAreRejected) {
    testing::internal::CaptureStdout();
    expect_logic_error([] { piece_value(-1); }, "Piece::value out of range");
    // The text is discarded, but the call is needed to end the capture; a later CaptureStdout
    // would otherwise abort the run.
    testing::internal::GetCapturedStdout();
    expect_logic_error([] { piece_name(-1); }, "Piece::unknown piece");
}

TEST(PieceTest, BlackCodesAreWhiteCodesPlusEight) {
    // Relies on pawn to king being the consecutive values 1 to 6, which leaves bit 3 to carry the
    // side: a black knight is 2 + 8 = 10.
    for (int kind = pawn; kind <= king; ++kind) {
        EXPECT_EQ(make_piece(white, kind), kind);
        EXPECT_EQ(make_piece(black, kind), kind + 8);
        EXPECT_EQ(piece_side(make_piece(black, kind)), black);
        EXPECT_EQ(piece_side(make_piece(white, kind)), white);
        EXPECT_EQ(piece_kind(make_piece(black, kind)), kind);
    }
}

// --- Moves -----------------------------------------------------------------------------

struct PromotionCase {
    const char* name;
    Piece pawn;
    MoveCode code;
    Piece promoted;
};

const PromotionCase PromotionCases[] = {
    {"WhiteQueen", white_pawn, MoveCode::promo_queen, white_queen},
    {"WhiteRook", white_pawn, MoveCode::promo_rook, white_rook},
    {"WhiteBishop", white_pawn, MoveCode::promo_bishop, white_bishop},
    {"WhiteKnight", white_pawn, MoveCode::promo_knight, white_knight},
    {"BlackQueen", black_pawn, MoveCode::promo_queen, black_queen},
    {"BlackRook", black_pawn, MoveCode::promo_rook, black_rook},
    {"BlackBishop", black_pawn, MoveCode::promo_bishop, black_bishop},
    {"BlackKnight", black_pawn, MoveCode::promo_knight, black_knight},
};

class PromotionTest : public testing::TestWithParam<PromotionCase> {};

TEST_P(PromotionTest, PawnBecomesTheCodedPiece) {
    const PromotionCase& c = GetParam();
    // White goes from e7 (52) to e8 (60), black from e2 (12) to e1 (4).
    const Square from = c.pawn == white_pawn ? 52 : 12;
    const Move move(from, from + (c.pawn == white_pawn ? 8 : -8), c.code, c.pawn, no_piece);
    EXPECT_TRUE(is_promotion(move.code()));
    // The move code gives the kind and the moving pawn gives the side, so promo_queen yields piece
    // 5 for white and 13 for black.
    EXPECT_EQ(move.promoted_piece(), c.promoted);
}

INSTANTIATE_TEST_SUITE_P(AllPromotions,
                         PromotionTest,
                         testing::ValuesIn(PromotionCases),
                         CaseName());

TEST(MoveTest, OnlyTheFourPromotionCodesArePromotions) {
    EXPECT_FALSE(is_promotion(MoveCode::nullmove));
    EXPECT_FALSE(is_promotion(MoveCode::normal_move));
    EXPECT_FALSE(is_promotion(MoveCode::castling));
    EXPECT_FALSE(is_promotion(MoveCode::en_passant));
}

TEST(MoveTest, ConstructorPacksEveryFieldAndStartsAsNormalOrdering) {
    const Move move(12, 28, MoveCode::normal_move, white_pawn, no_piece);
    // From the top: ordering byte 10, piece 1 in bits 20 to 23, capture 0 in bits 16 to 19, check
    // bit 15 clear, move code 1 in bits 12 to 14, then from and to in six bits each. The whole
    // word is 0x0A10131C.
    EXPECT_EQ(move.word, 0x0A101000u | 12u << 6 | 28u);
    EXPECT_EQ(move.from(), 12);
    EXPECT_EQ(move.to(), 28);
    EXPECT_EQ(move.code(), MoveCode::normal_move);
    EXPECT_EQ(move.piece(), white_pawn);
    EXPECT_EQ(move.capture(), no_piece);
    EXPECT_FALSE(move.gives_check());
    EXPECT_EQ(move.xcode(), xmove_t::xnormal_move);
    const Move capture(63, 0, MoveCode::normal_move, black_queen, white_rook);
    EXPECT_EQ(capture.from(), 63);
    EXPECT_EQ(capture.to(), 0);
    EXPECT_EQ(capture.piece(), black_queen);
    EXPECT_EQ(capture.capture(), white_rook);
}

TEST(MoveTest, ZeroWordReadsNoSquaresButNonZeroWordReadsItsBits) {
    const Move none;
    EXPECT_TRUE(none.is_null());
    EXPECT_EQ(none.from(), NoSquare);
    EXPECT_EQ(none.to(), NoSquare);
    // Null means that the whole word is zero. With one bit set anywhere, here in the ordering
    // byte, the squares are read literally and give 0, which is a1 and not NoSquare.
    const Move only_ordering(std::uint32_t(xmove_t::killer) << 24);
    EXPECT_FALSE(only_ordering.is_null());
    EXPECT_EQ(only_ordering.from(), 0);
    EXPECT_EQ(only_ordering.to(), 0);
}

TEST(MoveTest, EqualityIgnoresTheOrderingByteButNotTheCheckBit) {
    Move a(6, 21, MoveCode::normal_move, white_knight, black_pawn);
    Move b = a;
    // The ordering byte, bits 24 to 31, stays outside the comparison, so a move still matches a
    // copy of itself that was given another ordering class.
    b.set_xcode(xmove_t::good_capture);
    EXPECT_EQ(a, b);
    EXPECT_NE(a.word, b.word);
    b.set_check(true);
    EXPECT_NE(a, b);
    a.set_check(true);
    EXPECT_EQ(a, b);
    Move c = a;
    c.set_capture(black_knight);
    EXPECT_NE(a, c);
}

TEST(MoveTest, CompactMoveKeepsSquaresCodeAndCheckBit) {
    Move move(60, 63, MoveCode::castling, white_king, no_piece);
    move.set_check(true);
    // The compact form is the low 16 bits: 63 + 3840 + 24576 + 32768 = 61247. Piece, capture and
    // ordering lie above bit 15 and are lost.
    EXPECT_EQ(move.compact(), CompactMove(63 | 60 << 6 | 6 << 12 | 1 << 15));
}

// Each setter must write its own bits and leave every other bit as it was, whether the
// surrounding bits are all clear or all set.
struct FieldCase {
    const char* name;
    // The bits the setter may touch. The different masks in the table do not overlap and together
    // cover the 32 bits.
    std::uint32_t field_mask;
    std::function<void(Move&)> set;
    std::uint32_t written;  // the field's bits after the write, in place
};

class MoveFieldTest : public testing::TestWithParam<FieldCase> {};

TEST_P(MoveFieldTest, SetterChangesOnlyItsField) {
    const FieldCase& c = GetParam();
    // A setter that merely ORs its value in passes from 0 but fails from all ones, where writing
    // 45 over 63 would leave 63. One that clears too much also fails from all ones, by the first
    // of the two checks.
    for (const std::uint32_t start : {0u, 0xFFFFFFFFu, 0x5A5A5A5Au}) {
        Move move(start);
        c.set(move);
        EXPECT_EQ(move.word & ~c.field_mask, start & ~c.field_mask) << std::hex << start;
        EXPECT_EQ(move.word & c.field_mask, c.written) << std::hex << start;
    }
}

const FieldCase FieldCases[] = {
    {"To", 0x3Fu, [](Move& m) { m.set_to(45); }, 45u},
    {"From", 0xFC0u, [](Move& m) { m.set_from(45); }, 45u << 6},
    {"Code", 0x7000u, [](Move& m) { m.set_code(MoveCode::en_passant); }, 7u << 12},
    {"CodeCleared", 0x7000u, [](Move& m) { m.set_code(MoveCode::nullmove); }, 0u},
    {"CheckSet", 0x8000u, [](Move& m) { m.set_check(true); }, 0x8000u},
    {"CheckCleared", 0x8000u, [](Move& m) { m.set_check(false); }, 0u},
    {"Capture", 0xF0000u, [](Move& m) { m.set_capture(black_queen); }, 13u << 16},
    {"Piece", 0xF00000u, [](Move& m) { m.set_piece(black_king); }, 14u << 20},
    {"Xcode", 0xFF000000u, [](Move& m) { m.set_xcode(xmove_t::no_xmove_t); }, 11u << 24},
};

INSTANTIATE_TEST_SUITE_P(AllFields, MoveFieldTest, testing::ValuesIn(FieldCases), CaseName());

}  // namespace
}  // namespace korvane
