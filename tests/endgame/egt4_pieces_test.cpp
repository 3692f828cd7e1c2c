/*
 * Tests the endgame table class from the bottom up: names, index packing, FEN input, moves and
 * un-moves, storage, the initial pass and the first build steps. Most checks set the table's
 * working position and then read its index, its moves or the entry stored under that index. Moves
 * are judged against the board's own generator, and un-moves against the moves. The build runs
 * through repeated calls to advance: storage first, then the initial pass, then numbered steps,
 * and values can be read once the initial pass is complete.
 */
#include "endgame/egt4_pieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "board/chess_position.h"
#include "board/move_generation.h"
#include "egt4_test_support.h"

namespace korvane {
namespace {

using egt4_test::attack_tables;
using egt4_test::board_tables;
using egt4_test::fen_of;
using Man = Egt4Pieces::Man;

// Runs the action and returns the text of the std::logic_error it throws. If nothing is thrown the
// marker text comes back, so the comparison fails with a readable message. Exceptions of other
// kinds pass through and fail the test by themselves.
std::string thrown_message(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::logic_error& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

// A placement as plain squares, independent of any table. A captured piece1 or piece2 is NoSquare;
// the kings are always on the board.
struct Men {
    Square white_king, black_king, piece1, piece2;
    Side side;
};

// Overwrites the working position of the table, so callers must not expect an earlier one to
// survive. The index is computed from the squares alone and needs no storage.
std::uint32_t index_of(Egt4Pieces& table, const Men& men) {
    table.set_position(men.white_king, men.black_king, men.piece1, men.piece2, men.side);
    return table.index();
}

// The eight symmetries of the board, each applied to every man.
Square transform(int symmetry, Square s) {
    // A captured piece has no mirror image; the bit operations below would turn NoSquare into some
    // other value.
    if (s == NoSquare)
        return s;
    // Flipping the three file bits mirrors the files: b1 (1) becomes g1 (6).
    if (symmetry & 1)
        s ^= 7;
    // Flipping the three rank bits mirrors the ranks: b1 (1) becomes b8 (57).
    if (symmetry & 2)
        s ^= 56;
    // Exchanging rank and file reflects the board in the a1-h8 diagonal: c1 (2) becomes a3 (16).
    // The three bits of symmetry together yield eight combinations, with 0 leaving every square
    // alone.
    if (symmetry & 4)
        s = (s >> 3) | ((s & 7) << 3);
    return s;
}

// The side to move is kept, since these symmetries move squares and do not exchange colours.
Men transform(int symmetry, const Men& men) {
    return {transform(symmetry, men.white_king), transform(symmetry, men.black_king),
            transform(symmetry, men.piece1), transform(symmetry, men.piece2), men.side};
}

// Random legal placements of a table's men (pieces captured now and then).
std::vector<std::uint32_t> random_legal_indexes(Egt4Pieces& table, int count, unsigned seed) {
    // Draws indexes until enough have passed both tests. The seed makes the sample repeatable, and
    // the same index may appear twice. The working position is left at the last draw, so callers
    // set each index again before using it.
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::uint32_t> any_index(0, Egt4Pieces::EntryCount - 1);
    std::vector<std::uint32_t> found;
    while (int(found.size()) < count) {
        const std::uint32_t index = any_index(random);
        table.set_from_index(index);
        // An index can place two men on one square, so overlaps are ruled out before legality is
        // asked for.
        if (!egt4_test::has_overlap(index) && table.is_legal_position())
            found.push_back(index);
    }
    return found;
}

// ---------------------------------------------------------------------------------------

struct NameCase {
    const char* label;
    Piece piece1;
    Piece piece2;
    const char* name;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

class Egt4NameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(Egt4NameTest, TableIsNamedAfterItsPieceCodes) {
    const NameCase& c = GetParam();
    const Egt4Pieces table(attack_tables(), c.piece1, c.piece2);
    EXPECT_EQ(table.name(), c.name);
}

// Exchanging both colours keeps the name, while the order of the pieces matters: knight then
// bishop is "KBNK", bishop then knight is "unknown". An unknown pair can still be constructed.
INSTANTIATE_TEST_SUITE_P(
    Endings,
    Egt4NameTest,
    ::testing::Values(NameCase{"WhiteKnightBishop", white_knight, white_bishop, "KBNK"},
                      NameCase{"BlackKnightBishop", black_knight, black_bishop, "KBNK"},
                      NameCase{"WhiteQueenBlackRook", white_queen, black_rook, "KQKR"},
                      NameCase{"BlackQueenWhiteRook", black_queen, white_rook, "KQKR"},
                      NameCase{"WhiteRookBlackKnight", white_rook, black_knight, "KRKN"},
                      NameCase{"BlackRookWhiteKnight", black_rook, white_knight, "KRKN"},
                      NameCase{"BishopBeforeKnight", white_bishop, white_knight, "unknown"},
                      NameCase{"QueenAgainstQueen", white_queen, black_queen, "unknown"}),
    [](const auto& test) { return std::string(test.param.label); });

// Equal means the same piece and the same colour: queen against queen is accepted by the
// constructor in the naming cases above, two white rooks are not.
TEST(Egt4PiecesTest, EqualPieceCodesAreRejected) {
    EXPECT_EQ(thrown_message([] { Egt4Pieces(attack_tables(), white_rook, white_rook); }),
              "Egt4Pieces::Egt4Pieces   illegal endgame");
}

// ---------------------------------------------------------------------------------------
// Index

TEST(Egt4IndexTest, FieldsArePackedAsDocumented) {
    // Bit 0 is set for White to move, bits 1 to 6 hold piece2, bits 7 to 12 piece1, bits 13 to 18
    // the black king, and the bits from 19 up the white king's place in the a1-d1-d4 triangle.
    Egt4Pieces table(attack_tables(), white_knight, white_bishop);
    // White king a1 (triangle 0), black king h8, knight b1, bishop c1, white to move.
    EXPECT_EQ(index_of(table, {0, 63, 1, 2, white}), 63u << 13 | 1u << 7 | 2u << 1 | 1u);
    // White king d4 is triangle position 9; a captured piece takes the black king's square.
    EXPECT_EQ(index_of(table, {27, 45, NoSquare, 5, black}),
              9u << 19 | 45u << 13 | 45u << 7 | 5u << 1);
}

// Covers illegal and overlapping placements as well, since each index has to decode to something
// that encodes back to it. Diagonal twins must therefore stay two separate indexes. Mismatches are
// counted so that a failure gives one report and not one for every index.
TEST(Egt4IndexTest, DecodingAndEncodingEveryIndexGivesItBack) {
    Egt4Pieces table(attack_tables(), white_queen, black_rook);
    long mismatches = 0;
    for (std::uint32_t index = 0; index < Egt4Pieces::EntryCount; ++index) {
        table.set_from_index(index);
        mismatches += table.index() != index;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(Egt4IndexTest, PieceOnTheBlackKingsSquareDecodesAsCaptured) {
    Egt4Pieces table(attack_tables(), white_queen, black_rook);
    // The same number as in the packing test, read the other way: field piece1 holds 45, equal to
    // the black king's field, and so means captured.
    table.set_from_index(9u << 19 | 45u << 13 | 45u << 7 | 5u << 1);
    EXPECT_EQ(table.square_of(Egt4Pieces::white_king_man), 27);
    EXPECT_EQ(table.square_of(Egt4Pieces::piece1_man), NoSquare);
    EXPECT_EQ(table.square_of(Egt4Pieces::piece2_man), 5);
    EXPECT_EQ(table.bitboard_of(Egt4Pieces::piece1_man), 0u);
    EXPECT_EQ(table.side_to_move(), black);
}

// Every mirror image shares the index, except that with the white king on the a1-h8
// diagonal (after normalising) the diagonal reflection is a second index, its twin.
TEST(Egt4IndexTest, MirrorImagesShareAnIndexOrItsDiagonalTwin) {
    Egt4Pieces table(attack_tables(), white_knight, white_bishop);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> square(0, 63);
    int on_diagonal = 0;
    for (int sample = 0; sample < 20000; ++sample) {
        // The squares are drawn freely and may coincide, because the index depends on geometry and
        // not on legality. Every fifth sample has piece2 captured, to send NoSquare through the
        // symmetries too.
        const Men men{square(random), square(random), square(random),
                      sample % 5 == 0 ? NoSquare : square(random), Side(sample & 1)};
        const std::uint32_t index = index_of(table, men);
        const std::uint32_t twin = Egt4Pieces::diagonal_twin(index);
        // A twin that differs from the index shows that the normalised white king stands on the
        // diagonal.
        on_diagonal += twin != index;
        for (int symmetry = 1; symmetry < 8; ++symmetry) {
            const std::uint32_t image = index_of(table, transform(symmetry, men));
            ASSERT_TRUE(image == index || image == twin)
                << "sample " << sample << " symmetry " << symmetry;
        }
    }
    // Guards against a sample that hardly touches the twin case. The white king is on one of the
    // two long diagonals for 16 of 64 squares, so about 5000 of the 20000 samples are expected,
    // well above the bound.
    EXPECT_GT(on_diagonal, 1000);
}

TEST(Egt4IndexTest, WhiteKingOnB2KeepsTheDiagonalReflectionApart) {
    Egt4Pieces table(attack_tables(), white_knight, white_bishop);
    const Men men{9, 42, 12, 33, white};  // b2, c6, e2, b5
    const std::uint32_t index = index_of(table, men);
    // The reflection keeps b2, sends c6 to f3 and exchanges e2 with b5. The king is in the
    // triangle both times, so nothing decides between the two pictures and the indexes differ.
    const std::uint32_t reflected = index_of(table, transform(4, men));
    EXPECT_NE(index, reflected);
    EXPECT_EQ(Egt4Pieces::diagonal_twin(index), reflected);
    EXPECT_EQ(Egt4Pieces::diagonal_twin(reflected), index);
    // The king goes to g2 and normalising folds it back to b2, taking the other men along, so the
    // first index returns.
    EXPECT_EQ(index_of(table, transform(1, men)), index);  // files mirrored
    EXPECT_EQ(index_of(table, transform(2, men)), index);  // ranks mirrored
}

TEST(Egt4IndexTest, WhiteKingOffTheDiagonalHasNoTwin) {
    Egt4Pieces table(attack_tables(), white_knight, white_bishop);
    const std::uint32_t index = index_of(table, {2, 42, 12, 33, white});  // king c1
    EXPECT_EQ(Egt4Pieces::diagonal_twin(index), index);
    // The reflected king stands on a3, outside the triangle. Normalising has to reflect it back to
    // c1, which leaves one index for both pictures.
    EXPECT_EQ(index_of(table, transform(4, {2, 42, 12, 33, white})), index);
}

// ---------------------------------------------------------------------------------------
// FEN

TEST(Egt4FenTest, PlacementAndSideFillTheWorkingPosition) {
    Egt4Pieces table(attack_tables(), white_knight, white_bishop);
    table.set_from_fen("8/8/8/4k3/8/8/8/1NB1K3 b - - 0 1");
    EXPECT_EQ(table.square_of(Egt4Pieces::white_king_man), 4);
    EXPECT_EQ(table.square_of(Egt4Pieces::black_king_man), 36);
    EXPECT_EQ(table.square_of(Egt4Pieces::piece1_man), 1);
    EXPECT_EQ(table.square_of(Egt4Pieces::piece2_man), 2);
    EXPECT_EQ(table.side_to_move(), black);
    // Loaded over the previous position on purpose: the knight is absent now and must not remain
    // from the first FEN. Placement and side are enough, the remaining fields may be left out.
    table.set_from_fen("8/8/8/4k3/8/8/8/2B1K3 w");
    EXPECT_EQ(table.square_of(Egt4Pieces::piece1_man), NoSquare);
    EXPECT_EQ(table.side_to_move(), white);
}

struct BadFenCase {
    const char* label;
    const char* fen;
    const char* complaint;
};

void PrintTo(const BadFenCase& c, std::ostream* out) { *out << c.label; }

class Egt4BadFenTest : public ::testing::TestWithParam<BadFenCase> {};

// The expected message repeats the whole FEN before the reason, so a changed prefix, space or line
// break fails here as well.
TEST_P(Egt4BadFenTest, IsRejectedWithItsReason) {
    const BadFenCase& c = GetParam();
    Egt4Pieces table(attack_tables(), white_knight, white_bishop);
    EXPECT_EQ(thrown_message([&] { table.set_from_fen(c.fen); }),
              std::string("Egt4Pieces::fen(") + c.fen + ") \n" + c.complaint);
}

// "wrong piece" answers a letter that is not one of the table's men, colour included. "wrong
// placement" answers the right letters put wrongly: a man twice, a king missing, or squares off
// the board. In "7k1K" the black king takes h8, the last square, and the white king would come
// after it.
INSTANTIATE_TEST_SUITE_P(
    Placements,
    Egt4BadFenTest,
    ::testing::Values(
        BadFenCase{"Pawn", "8/8/8/4k3/8/8/4P3/1NB1K3 w - - 0 1", "wrong piece"},
        BadFenCase{"PieceOfTheOtherColour", "8/8/8/4k3/8/8/8/1nB1K3 w - - 0 1", "wrong piece"},
        BadFenCase{"PieceOfAnotherEnding", "8/8/8/4k3/8/8/8/1NR1K3 w - - 0 1", "wrong piece"},
        BadFenCase{"UnknownLetter", "8/8/8/4k3/8/8/8/1Nx1K3 w - - 0 1", "wrong piece"},
        BadFenCase{"TwoKnights", "8/8/8/4k3/8/8/8/NNB1K3 w - - 0 1", "wrong placement"},
        BadFenCase{"TwoWhiteKings", "8/8/8/4k3/8/8/8/1NBKK3 w - - 0 1", "wrong placement"},
        BadFenCase{"NoBlackKing", "8/8/8/8/8/8/8/1NB1K3 w - - 0 1", "wrong placement"},
        BadFenCase{"NinthRank", "8/8/8/8/8/8/8/8/K1k5 w - - 0 1", "wrong placement"},
        BadFenCase{"PastTheLastSquare", "7k1K/8/8/8/8/8/8/8 w - - 0 1", "wrong placement"}),
    [](const auto& test) { return std::string(test.param.label); });

// ---------------------------------------------------------------------------------------
// Moves and un-moves

std::vector<Move> legal_moves(Egt4Pieces& table) {
    // The generator also lists moves that leave the mover's king in check. Each one is made,
    // judged by is_legal_position on the resulting position, and taken back.
    MoveList list;
    table.generate_moves(list);
    std::vector<Move> legal;
    for (const MoveEntry& entry : list) {
        table.make_move(entry.move);
        if (table.is_legal_position())
            legal.push_back(entry.move);
        // Taken back whether legal or not, so the table ends in the position it started from;
        // callers go on working with that position.
        table.unmake_move(entry.move);
    }
    return legal;
}

// Has no case for a null move, as its callers pass moves taken from a generated list.
std::string move_text(Move m) { return square_name(m.from()) + square_name(m.to()); }

// Pins the order and not just the set of moves: best_move is expected to return the first optimal
// move in generation order, so a new order would change which of several equal moves is chosen.
TEST(Egt4MovesTest, PiecesMoveBeforeTheKingEachInAscendingDestinationOrder) {
    Egt4Pieces table(attack_tables(), white_knight, white_bishop);
    table.set_from_fen("4k3/8/8/8/8/8/8/1NB1K3 w - - 0 1");
    MoveList list;
    table.generate_moves(list);
    std::string texts;
    for (const MoveEntry& entry : list)
        texts += move_text(entry.move) + " ";
    EXPECT_EQ(texts,
              "b1d2 b1a3 b1c3 c1b2 c1d2 c1a3 c1e3 c1f4 c1g5 c1h6 "
              "e1d1 e1f1 e1d2 e1e2 e1f2 ");
}

TEST(Egt4MovesTest, CaptureAndItsTakeBackRestoreThePiece) {
    Egt4Pieces table(attack_tables(), white_queen, black_rook);
    table.set_from_fen("Q7/8/8/4k3/8/8/8/r3K3 w - - 0 1");
    const std::uint32_t before = table.index();
    // The queen goes from a8 (56) to a1 (0), where the rook stands. The move itself names the
    // captured piece.
    const Move capture(56, 0, MoveCode::normal_move, white_queen, black_rook);
    table.make_move(capture);
    EXPECT_EQ(table.square_of(Egt4Pieces::piece1_man), 0);
    EXPECT_EQ(table.square_of(Egt4Pieces::piece2_man), NoSquare);
    EXPECT_EQ(table.side_to_move(), black);
    table.unmake_move(capture);
    // One comparison covers all four men and the side to move, because the index is built from
    // them.
    EXPECT_EQ(table.index(), before);
}

TEST(Egt4MovesTest, LegalityFollowsTouchingKingsAndTheSideThatJustMoved) {
    Egt4Pieces table(attack_tables(), white_knight, white_bishop);
    table.set_from_fen("8/8/8/8/8/8/8/1NBkK3 w - - 0 1");
    EXPECT_FALSE(table.is_legal_position());
    // The knight is missing here, which is allowed. The bishop on a4 attacks e8, so with White to
    // move Black would have left its king in check; the same placement with Black to move, tested
    // next, is an ordinary check.
    table.set_from_fen("4k3/8/8/8/B7/8/8/4K3 w - - 0 1");  // black, not to move, in check
    EXPECT_FALSE(table.is_legal_position());
    table.set_from_fen("4k3/8/8/8/B7/8/8/4K3 b - - 0 1");
    EXPECT_TRUE(table.is_legal_position());
}

struct EndingCase {
    const char* label;
    Piece piece1;
    Piece piece2;
};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.label; }

class Egt4EndingTest : public ::testing::TestWithParam<EndingCase> {};

// The board's own legal move generator is the oracle for the table's moves.
TEST_P(Egt4EndingTest, LegalMovesAgreeWithTheBoardsMoveGenerator) {
    Egt4Pieces table(attack_tables(), GetParam().piece1, GetParam().piece2);
    ChessPosition position(board_tables());
    MoveGenContext context(position);
    // The list is complete before the loop starts and drawing it moved the table about, hence the
    // set_from_index for each entry.
    for (const std::uint32_t index : random_legal_indexes(table, 3000, 11)) {
        table.set_from_index(index);
        position.fen(fen_of(table));
        MoveList board_list;
        generate_legal_moves(context, position, board_list);
        // Both lists are reduced to squares, moving piece and captured piece, then sorted, as the
        // two generators need not agree on order or on other contents of a move.
        std::vector<std::tuple<Square, Square, Piece, Piece>> expected, actual;
        for (const MoveEntry& entry : board_list)
            expected.emplace_back(entry.move.from(), entry.move.to(), entry.move.piece(),
                                  entry.move.capture());
        for (const Move m : legal_moves(table))
            actual.emplace_back(m.from(), m.to(), m.piece(), m.capture());
        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
        ASSERT_EQ(actual, expected) << fen_of(table);
    }
}

// Every legal move leads to a position whose un-moves contain it...
TEST_P(Egt4EndingTest, EveryLegalMoveIsAnUnmoveOfItsSuccessor) {
    Egt4Pieces table(attack_tables(), GetParam().piece1, GetParam().piece2);
    for (const std::uint32_t index : random_legal_indexes(table, 3000, 12)) {
        table.set_from_index(index);
        for (const Move m : legal_moves(table)) {
            table.make_move(m);
            MoveList unmoves;
            table.generate_unmoves(unmoves);
            const bool found = std::any_of(unmoves.begin(), unmoves.end(),
                                           [m](const MoveEntry& u) { return u.move == m; });
            // Taken back before the assertion, so that a failure prints the position the move was
            // played from.
            table.unmake_move(m);
            ASSERT_TRUE(found) << fen_of(table) << " " << move_text(m);
        }
    }
}

// ...and every un-move to a legal predecessor is a legal move of that predecessor.
TEST_P(Egt4EndingTest, EveryUnmoveToALegalPredecessorIsALegalMoveThere) {
    Egt4Pieces table(attack_tables(), GetParam().piece1, GetParam().piece2);
    for (const std::uint32_t index : random_legal_indexes(table, 3000, 13)) {
        table.set_from_index(index);
        MoveList unmoves;
        table.generate_unmoves(unmoves);
        for (const MoveEntry& entry : unmoves) {
            const Move u = entry.move;
            // The side to move is the one that plays next, so a move being taken back belongs to
            // the other side.
            EXPECT_EQ(piece_side(u.piece()), table.side_to_move() ^ 1);
            // Steps back along a move that was never made on this table: the working position
            // becomes a possible predecessor, with a captured piece restored if the un-move names
            // one.
            table.unmake_move(u);
            // Un-moves are not filtered by the generator's caller beforehand; a predecessor that
            // could not occur is passed over here.
            if (table.is_legal_position()) {
                const std::vector<Move> moves = legal_moves(table);
                ASSERT_NE(std::find(moves.begin(), moves.end(), u), moves.end())
                    << fen_of(table) << " " << move_text(u);
            }
            // Returns to the starting position for the next un-move, also after an illegal
            // predecessor. The index check after the loop shows that nothing has drifted.
            table.make_move(u);
        }
        ASSERT_EQ(table.index(), index);
    }
}

INSTANTIATE_TEST_SUITE_P(Endings,
                         Egt4EndingTest,
                         ::testing::Values(EndingCase{"KBNK", white_knight, white_bishop},
                                           EndingCase{"KQKR", white_queen, black_rook},
                                           EndingCase{"KRKN", white_rook, black_knight}),
                         [](const auto& test) { return std::string(test.param.label); });

TEST(Egt4MovesTest, UnmovesRestoreOnlyCapturedPiecesOfTheOtherSide) {
    Egt4Pieces table(attack_tables(), white_queen, black_rook);
    // Rook gone, black to move: every white un-move may also have taken the rook.
    table.set_from_fen("1k6/1Q6/1K6/8/8/8/8/8 b - - 0 1");
    MoveList unmoves;
    table.generate_unmoves(unmoves);
    // Sorts the un-moves by whether they give the rook back. Each move without a capture must have
    // a counterpart that took the rook, so the two counts have to be equal.
    int plain = 0, uncaptures = 0;
    for (const MoveEntry& entry : unmoves)
        (entry.move.capture() == black_rook ? uncaptures : plain) += 1;
    EXPECT_GT(plain, 0);
    EXPECT_EQ(uncaptures, plain);
    // White to move: black moved last and cannot have taken its own rook.
    table.set_from_fen("1k6/1Q6/1K6/8/8/8/8/8 w - - 0 1");
    // Empties the list so that White's un-moves from the first position are not judged as Black's.
    unmoves.clear();
    table.generate_unmoves(unmoves);
    for (const MoveEntry& entry : unmoves)
        EXPECT_EQ(entry.move.capture(), no_piece);
}

// ---------------------------------------------------------------------------------------
// Storage

TEST(Egt4StorageTest, TooSmallLentMemoryIsRefused) {
    Egt4Pieces table(attack_tables(), white_knight, white_bishop);
    // One byte short, the closest size that has to be refused. The last check offers a sufficient
    // size with a null pointer, which is refused too.
    std::vector<std::uint8_t> memory(Egt4Pieces::StorageBytes - 1);
    EXPECT_FALSE(table.use_storage(memory.data(), memory.size()));
    EXPECT_FALSE(table.has_storage());
    EXPECT_FALSE(table.use_storage(nullptr, Egt4Pieces::StorageBytes));
}

TEST(Egt4StorageTest, LentMemoryIsUsedWithoutWritingPastIt) {
    Egt4Pieces table(attack_tables(), white_knight, white_bishop);
    constexpr std::uint8_t guard = 0xA5;
    constexpr std::size_t guard_bytes = 4096;
    // The table is told of StorageBytes alone, while the vector goes on for another 4096 marked
    // bytes. A write past the end changes a mark and is found below.
    std::vector<std::uint8_t> memory(Egt4Pieces::StorageBytes + guard_bytes, guard);
    ASSERT_TRUE(table.use_storage(memory.data(), Egt4Pieces::StorageBytes));
    EXPECT_FALSE(table.owns_storage());
    // Goes through the initial pass and three steps, so both kinds of writing are exercised on the
    // lent memory.
    while (table.progress() < 3)
        table.advance();
    EXPECT_FALSE(table.owns_storage());
    EXPECT_EQ(memory[0], Egt4Pieces::IllegalEntry);  // white king on a1, on the black king
    EXPECT_TRUE(std::all_of(memory.begin() + Egt4Pieces::StorageBytes, memory.end(),
                            [](std::uint8_t b) { return b == guard; }));
}

TEST(Egt4StorageTest, TableWithoutStorageAllocatesItsOwnWhenStarted) {
    Egt4Pieces table(attack_tables(), white_knight, white_bishop);
    EXPECT_FALSE(table.has_storage());
    EXPECT_FALSE(table.is_started());
    // The first call allocates and starts the build. It returns false since the table is not
    // ready, and progress stays 0 because no step is complete.
    EXPECT_FALSE(table.advance());
    EXPECT_TRUE(table.has_storage());
    EXPECT_TRUE(table.owns_storage());
    EXPECT_EQ(table.progress(), 0);
}

TEST(Egt4StorageTest, ReleasingStorageMarksTheTableNotStarted) {
    Egt4Pieces table(attack_tables(), white_knight, white_bishop);
    std::vector<std::uint8_t> memory(Egt4Pieces::StorageBytes);
    ASSERT_TRUE(table.use_storage(memory.data(), memory.size()));
    while (!table.is_initialised())
        table.advance();
    // Gives up the storage and the state of the build together, so eval complains again as on a
    // new table.
    table.release_storage();
    EXPECT_FALSE(table.has_storage());
    EXPECT_FALSE(table.is_started());
    EXPECT_EQ(thrown_message([&] { table.eval(0); }), "Egt4Pieces::eval(unsigned)   egt not ready");
    // Started again, it owns fresh storage and never touches the memory it gave back.
    std::fill(memory.begin(), memory.end(), std::uint8_t(0));
    // The old memory was zeroed just before, so any non-zero byte written to it by the restarted
    // build would show.
    table.advance();
    EXPECT_TRUE(table.owns_storage());
    EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(Egt4StorageTest, LendingOtherMemoryStartsTheBuildAgain) {
    Egt4Pieces table(attack_tables(), white_knight, white_bishop);
    table.allocate_storage();
    while (!table.is_initialised())
        table.advance();
    std::vector<std::uint8_t> memory(Egt4Pieces::StorageBytes);
    // Replaces storage the table owned. The values computed there are not carried over, so the
    // build counts as not started.
    ASSERT_TRUE(table.use_storage(memory.data(), memory.size()));
    EXPECT_FALSE(table.is_started());
    EXPECT_FALSE(table.owns_storage());
    // Lending the same memory again keeps the work.
    while (!table.is_initialised())
        table.advance();
    // Same pointer and same size: the finished initial pass is still valid and must not be thrown
    // away.
    ASSERT_TRUE(table.use_storage(memory.data(), memory.size()));
    EXPECT_TRUE(table.is_initialised());
}

// ---------------------------------------------------------------------------------------
// Initial values

TEST(Egt4ProbeTest, TableIsNotReadyBeforeItsInitialPass) {
    Egt4Pieces table(attack_tables(), white_knight, white_bishop);
    EXPECT_EQ(thrown_message([&] { table.eval(0); }), "Egt4Pieces::eval(unsigned)   egt not ready");
    table.allocate_storage();
    // One call starts the initial pass without finishing it. In that state eval and create_next
    // both refuse, each with its own message.
    table.advance();
    EXPECT_TRUE(table.is_started());
    EXPECT_FALSE(table.is_initialised());
    EXPECT_EQ(thrown_message([&] { table.eval(0); }), "Egt4Pieces::eval(unsigned)   egt not ready");
    EXPECT_EQ(thrown_message([&] { table.create_next(); }),
              "Egt4Pieces::create_next()   egt not initialised");
}

// The knight and bishop table or the queen and rook table, by the first piece code.
Egt4Pieces& initialised_table(Piece piece1) {
    // Shared by the tests of a process and prepared on first use. Callers expect the values
    // straight after the initial pass, so they must not advance these tables any further. Any
    // first piece other than the white knight selects the queen and rook table.
    static Egt4Pieces kbnk(attack_tables(), white_knight, white_bishop);
    static Egt4Pieces kqkr(attack_tables(), white_queen, black_rook);
    Egt4Pieces& table = piece1 == white_knight ? kbnk : kqkr;
    while (!table.is_initialised())
        table.advance();
    return table;
}

struct InitialCase {
    const char* label;
    Piece piece1;
    Piece piece2;  // names the ending in the table of cases
    const char* fen;
    // The raw stored byte: 0 is Black mated, 128 White mated, 254 an illegal placement, 255 not
    // yet decided. Kept as int so that a failure prints a number and not a character.
    int entry;
};

void PrintTo(const InitialCase& c, std::ostream* out) { *out << c.label; }

class Egt4InitialTest : public ::testing::TestWithParam<InitialCase> {};

TEST_P(Egt4InitialTest, EntryAfterTheInitialPass) {
    const InitialCase& c = GetParam();
    Egt4Pieces& table = initialised_table(c.piece1);
    table.set_from_fen(c.fen);
    EXPECT_EQ(int(table.entry(table.index())), c.entry);
    // The initial pass does not count as a step.
    EXPECT_EQ(table.progress(), 0);
}

// The initial pass settles mates and illegal placements and nothing else. A stalemate stays at 255
// like any open position, because draws are written at the end of the build. Bishop and king give
// check in one case where the black king can still escape, so that stays open too.
INSTANTIATE_TEST_SUITE_P(
    Positions,
    Egt4InitialTest,
    ::testing::Values(InitialCase{"QueenMatesWithTheRookCaptured", white_queen, black_rook,
                                  "1k6/1Q6/1K6/8/8/8/8/8 b", 0},
                      InitialCase{"RookMatesWithTheQueenCaptured", white_queen, black_rook,
                                  "8/8/8/8/8/1k6/8/K6r w", 128},
                      InitialCase{"BishopAndKnightMate", white_knight, white_bishop,
                                  "8/8/8/8/8/1KB5/3N4/k7 b", 0},
                      InitialCase{"StalemateIsLeftOpen", white_queen, black_rook,
                                  "k7/8/1Q6/8/8/8/8/K7 b", 255},
                      InitialCase{"CheckWithAnEscapeIsLeftOpen", white_knight, white_bishop,
                                  "8/8/8/8/8/1KB5/8/k7 b", 255},
                      InitialCase{"QuietPositionIsLeftOpen", white_knight, white_bishop,
                                  "4k3/8/8/8/8/8/8/1NB1K3 w", 255},
                      InitialCase{"TouchingKingsAreIllegal", white_knight, white_bishop,
                                  "8/8/8/8/8/8/8/1NBkK3 w", 254},
                      InitialCase{"SideNotToMoveInCheckIsIllegal", white_knight, white_bishop,
                                  "4k3/8/8/8/B7/8/8/4K3 w", 254}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(Egt4ProbeTest, SharedSquaresAreIllegalPlacements) {
    Egt4Pieces& table = initialised_table(white_knight);
    // white king a1 with the black king, the knight or the bishop on a1; knight and bishop
    // together on b1 (the black king on h8).
    for (const std::uint32_t index : {0u, 63u << 13, 63u << 13 | 1u, 63u << 13 | 1u << 7 | 1u << 1})
        EXPECT_EQ(table.entry(index), Egt4Pieces::IllegalEntry) << index;
    // Moves the bishop from b1 to c1 compared with the last index of the loop. No square is shared
    // any more, and the entry is merely undecided.
    EXPECT_EQ(table.entry(63u << 13 | 1u << 7 | 2u << 1), Egt4Pieces::UnknownEntry);
}

TEST(Egt4ProbeTest, IllegalOrUndecidedEntriesCannotBeEvaluated) {
    Egt4Pieces& table = initialised_table(white_knight);
    table.set_from_fen("8/8/8/8/8/8/8/1NBkK3 w");
    EXPECT_EQ(thrown_message([&] { table.eval(table.index()); }),
              "Egt4Pieces::eval(unsigned)   illegal position");
    // A legal but undecided position raises the same message as an illegal one, so the text does
    // not tell the two apart.
    table.set_from_fen("4k3/8/8/8/8/8/8/1NB1K3 w");
    EXPECT_EQ(thrown_message([&] { table.eval(table.index()); }),
              "Egt4Pieces::eval(unsigned)   illegal position");
    table.set_from_fen("8/8/8/8/8/1KB5/3N4/k7 b");
    // Entry 0 is mate on the board with White winning, so no plies are deducted from 30000.
    EXPECT_EQ(table.eval(table.index()), 30000);
}

TEST(Egt4ProbeTest, UnsupportedPieceOnTheBoardIsReported) {
    // The constructor accepts a pawn; the complaint comes when a position with the pawn on the
    // board is given its initial value. Once the pawn is captured its kind no longer matters.
    Egt4Pieces pawn_first(attack_tables(), white_pawn, white_bishop);
    pawn_first.allocate_storage();
    pawn_first.set_position(4, 60, 12, 2, white);
    EXPECT_EQ(thrown_message([&] { pawn_first.set_initial_eval(pawn_first.index()); }),
              "Egt4Pieces::set_initial_eval(unsigned key)  unknown piece1");
    pawn_first.set_position(4, 60, NoSquare, 2, white);  // the pawn captured: fine
    EXPECT_NO_THROW(pawn_first.set_initial_eval(pawn_first.index()));

    // The first piece is a bishop, which the table knows, so the complaint must name the second.
    Egt4Pieces pawn_second(attack_tables(), white_bishop, black_pawn);
    pawn_second.allocate_storage();
    pawn_second.set_position(4, 60, 2, 52, white);
    EXPECT_EQ(thrown_message([&] { pawn_second.set_initial_eval(pawn_second.index()); }),
              "Egt4Pieces::set_initial_eval(unsigned key)  unknown piece2");
}

// ---------------------------------------------------------------------------------------
// Partial build

// After a few steps every distance up to the number of steps is final and exactly what
// minimax over the successors gives; everything further is still undecided.
TEST(Egt4BuildTest, EarlyStepsDecideExactlyTheShortDistances) {
    Egt4Pieces table(attack_tables(), white_queen, black_rook);
    constexpr int steps = 7;
    // Stops as soon as the seventh step is complete, before an eighth can decide anything. Every
    // call on the way must report that the table is not ready.
    while (table.progress() < steps)
        EXPECT_FALSE(table.advance());
    // The last argument is the entry expected wherever the result lies further away than the given
    // number of steps: undecided here, a draw in a complete table.
    EXPECT_EQ(egt4_test::count_inconsistent_entries(table, steps, Egt4Pieces::UnknownEntry), 0);
}

TEST(Egt4BuildTest, StepLimitCanOnlyBeSetBeforeStarting) {
    Egt4Pieces table(attack_tables(), white_knight, white_bishop);
    // Tries the values just outside both ends of the range, which runs from 1 to MaxStepLimit.
    EXPECT_THROW(table.set_step_limit(0), std::logic_error);
    EXPECT_THROW(table.set_step_limit(Egt4Pieces::MaxStepLimit + 1), std::logic_error);
    table.set_step_limit(20);
    EXPECT_EQ(table.get_step_limit(), 20);
    // A single call counts as starting, although the initial pass is not finished; from then on
    // even a limit within the range is refused.
    table.advance();
    EXPECT_THROW(table.set_step_limit(30), std::logic_error);
}

}  // namespace
}  // namespace korvane
