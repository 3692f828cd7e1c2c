/*
 * Checks that a game position is matched to an endgame table either directly or with colours
 * exchanged, and that the answer comes back in the terms of the game board. The lookup tests
 * compare squares and side to move, and need no built table. The probe tests read finished tables,
 * so score, move and refusal are judged together. A text helper that exchanges the colours of a
 * FEN serves the last test, which sets each random table position up in both colourings and
 * compares the two answers.
 */
#include "endgame/egt4_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "board/move_generation.h"
#include "egt4_test_support.h"

namespace korvane {
namespace {

using egt4_test::attack_tables;
using egt4_test::board_tables;
using egt4_test::complete_table;

// Gives the two squares as text, or "none" for a null move, so the case tables can name an
// expected move or its absence with one string. Piece, capture and check flag do not show in it.
std::string move_text(Move m) {
    return m.is_null() ? "none" : square_name(m.from()) + square_name(m.to());
}

// The same position with the colours exchanged: ranks in reverse order, letters in the
// other case, the other side to move.
std::string colour_mirrored_fen(const std::string& fen) {
    // Works on the placement field alone; the side to move is read separately further down. For
    // example "1k6/8/1K6/8/8/8/8/Q7 w" becomes "q7/8/8/8/8/1k6/8/1K6 b - - 0 1".
    const std::string placement = fen.substr(0, fen.find(' '));
    std::vector<std::string> ranks;
    for (std::size_t start = 0;;) {
        const std::size_t slash = placement.find('/', start);
        // For the last rank slash is npos, so the length is far too large; substr cuts it at the
        // end of the string, and the last rank needs no special case.
        ranks.push_back(placement.substr(start, slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    std::string mirrored;
    for (auto rank = ranks.rbegin(); rank != ranks.rend(); ++rank) {
        // Digits are not upper case and toupper leaves them unchanged, so runs of empty squares
        // survive while the piece letters change case.
        for (const char c : *rank)
            mirrored += std::isupper(c) ? char(std::tolower(c)) : char(std::toupper(c));
        mirrored += '/';
    }
    // The loop puts a slash after every rank, the last one included; this removes the surplus one.
    mirrored.pop_back();
    const bool white_to_move = fen.find(" w") != std::string::npos;
    return mirrored + (white_to_move ? " b" : " w") + " - - 0 1";
}

// One position and the way the table should see it. When fits is false the test returns early, so
// mirrored and table_fen are then placeholders that nothing reads.
struct LookupCase {
    const char* label;
    Piece piece1;
    Piece piece2;
    const char* fen;
    bool fits;
    bool mirrored;
    const char* table_fen;
};

void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.label; }

class Egt4LookupTest : public ::testing::TestWithParam<LookupCase> {};

// The table here is never given storage or advanced: the lookup has to work from the piece codes
// and the position alone. The expected squares come from parsing table_fen with a second table
// object, so a captured piece compares as NoSquare on both sides.
TEST_P(Egt4LookupTest, PositionIsLookedUpAsItStandsOrMirrored) {
    const LookupCase& c = GetParam();
    const Egt4Pieces table(attack_tables(), c.piece1, c.piece2);
    ChessPosition position(board_tables());
    position.fen(c.fen);
    const std::optional<Egt4Lookup> lookup = egt4_lookup(table, position);
    ASSERT_EQ(lookup.has_value(), c.fits);
    if (!c.fits)
        return;
    EXPECT_EQ(lookup->mirrored, c.mirrored);
    Egt4Pieces expected(attack_tables(), c.piece1, c.piece2);
    expected.set_from_fen(c.table_fen);
    EXPECT_EQ(lookup->white_king, expected.square_of(Egt4Pieces::white_king_man));
    EXPECT_EQ(lookup->black_king, expected.square_of(Egt4Pieces::black_king_man));
    EXPECT_EQ(lookup->piece1, expected.square_of(Egt4Pieces::piece1_man));
    EXPECT_EQ(lookup->piece2, expected.square_of(Egt4Pieces::piece2_man));
    EXPECT_EQ(lookup->side_to_move, expected.side_to_move());
}

// The colour of a lone piece decides the mirroring. With white queen and black rook as the table's
// men, a white rook on a1 does not fit as it stands; mirrored it is a black rook on a8, and black
// to move turns into white to move.
INSTANTIATE_TEST_SUITE_P(
    Positions,
    Egt4LookupTest,
    ::testing::Values(
        LookupCase{"WhiteBishopAndKnight", white_knight, white_bishop,
                   "4k3/8/8/8/8/8/8/1NB1K3 w - - 0 1", true, false, "4k3/8/8/8/8/8/8/1NB1K3 w"},
        LookupCase{"BlackBishopAndKnight", white_knight, white_bishop,
                   "1nb1k3/8/8/8/8/8/8/4K3 b - - 0 1", true, true, "4k3/8/8/8/8/8/8/1NB1K3 w"},
        LookupCase{"BlackQueenAgainstWhiteRook", white_queen, black_rook,
                   "3qk3/8/8/8/8/8/8/R3K3 w - - 0 1", true, true, "r3k3/8/8/8/8/8/8/3QK3 b"},
        LookupCase{"WhiteRookAlone", white_queen, black_rook, "4k3/8/8/8/8/8/8/R3K3 b - - 0 1",
                   true, true, "r3k3/8/8/8/8/8/8/4K3 w"},
        LookupCase{"BlackRookAlone", white_queen, black_rook, "r3k3/8/8/8/8/8/8/4K3 w - - 0 1",
                   true, false, "r3k3/8/8/8/8/8/8/4K3 w"},
        LookupCase{"BareKingsAsTheyStand", white_queen, black_rook, "4k3/8/8/8/8/8/8/4K3 w - - 0 1",
                   true, false, "4k3/8/8/8/8/8/8/4K3 w"},
        LookupCase{"Pawn", white_knight, white_bishop, "4k3/8/8/8/8/8/4P3/1NB1K3 w - - 0 1", false,
                   false, ""},
        LookupCase{"TwoKnights", white_knight, white_bishop, "4k3/8/8/8/8/8/8/1NN1K3 w - - 0 1",
                   false, false, ""},
        LookupCase{"PiecesOnBothSides", white_knight, white_bishop,
                   "3nk3/8/8/8/8/8/8/2B1K3 w - - 0 1", false, false, ""},
        LookupCase{"OtherEnding", white_knight, white_bishop, "4k3/8/8/8/8/8/8/3QK3 w - - 0 1",
                   false, false, ""}),
    [](const auto& test) { return std::string(test.param.label); });

// The files stay and the ranks flip: b1 to c3 becomes b8 to c6, while the white knight taking a
// black rook becomes a black knight taking a white one. Mirroring twice must restore the whole
// packed word, not just the squares.
TEST(Egt4MirrorTest, MirroringAMoveSwapsRanksAndColoursAndUndoesItself) {
    Move m(square_from_text("b1"), square_from_text("c3"), MoveCode::normal_move, white_knight,
           black_rook);
    // Set by hand so that the test can see the flag survive the mirroring.
    m.set_check(true);
    const Move mirrored = mirror_move(m);
    EXPECT_EQ(move_text(mirrored), "b8c6");
    EXPECT_EQ(mirrored.piece(), black_knight);
    EXPECT_EQ(mirrored.capture(), white_rook);
    EXPECT_TRUE(mirrored.gives_check());
    EXPECT_EQ(mirror_move(mirrored).word, m.word);
    EXPECT_TRUE(mirror_move(Move{}).is_null());
}

TEST(Egt4ProbeAnswerTest, IncompleteTableOrCastlingRightsGiveNoAnswer) {
    Egt4Pieces table(attack_tables(), white_queen, black_rook);
    ChessPosition position(board_tables());
    position.fen("r3k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    EXPECT_FALSE(egt4_probe(table, position).has_value());
    // A single step is enough to make the table complete, if not deep.
    table.set_step_limit(1);
    // The step limit has to be set before this build starts, as a table refuses a new limit once
    // started.
    egt4_test::build_completely(table);
    EXPECT_TRUE(egt4_probe(table, position).has_value());
    // Same men and same side as before; the added castling right for black is the one difference,
    // so it must be the reason for the missing answer.
    position.fen("r3k3/8/8/8/8/8/8/3QK3 w q - 0 1");
    EXPECT_FALSE(egt4_probe(table, position).has_value());
}

// The score is seen by the side to move and the move uses the squares of the game position, even
// where the table was consulted in mirrored form.
struct ProbeCase {
    const char* label;
    Piece piece1;
    const char* fen;
    int score;
    const char* move;
};

// A win n plies away scores 30000 - n for the mover and the negative for a loser. Mate in two is
// three plies, hence 30000 - 3 for White and equally for Black in the mirrored position, where
// a1a7 turns into a8a2. A lost side to move gets a score but no move.
TEST(Egt4ProbeAnswerTest, ScoreIsFromTheSideToMoveAndTheMoveIsOnTheGameBoard) {
    const ProbeCase cases[] = {
        {"white mates in two", white_queen, "1k6/8/1K6/8/8/8/8/Q2r4 w - - 0 1", 30000 - 3, "a1a7"},
        {"black mates in two", white_queen, "q2R4/8/8/8/8/1k6/8/1K6 b - - 0 1", 30000 - 3, "a8a2"},
        {"black to move takes the queen", white_queen, "8/8/8/1K6/8/3k4/8/Q6r b - - 0 1",
         30000 - 25, "h1a1"},
        {"white to move takes the mirrored queen", white_queen, "q6R/8/3K4/8/1k6/8/8/8 w - - 0 1",
         30000 - 25, "h8a8"},
        {"lone white rook mates", white_queen, "k7/8/1K6/8/8/8/8/7R w - - 0 1", 30000 - 1, "h1h8"},
        {"black bishop and knight lost for white", white_knight, "1nb1k3/8/8/8/8/8/8/4K3 w - - 0 1",
         -(30000 - 58), "none"},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.label);
        ChessPosition position(board_tables());
        position.fen(c.fen);
        const std::optional<Egt4Answer> answer = egt4_probe(complete_table(c.piece1), position);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->score, c.score);
        EXPECT_EQ(move_text(answer->move), c.move);
    }
}

// A position and its colour-mirrored twin get the same score and mirrored moves, and every
// move is legal on the game board.
TEST(Egt4ProbeAnswerTest, ColourMirroredTwinsGetMirroredAnswers) {
    for (const Piece piece1 : {white_knight, white_queen}) {
        Egt4Pieces& table = complete_table(piece1);
        ChessPosition position(board_tables());
        MoveGenContext context(position);
        std::mt19937 random(31);
        std::uniform_int_distribution<std::uint32_t> any_index(0, Egt4Pieces::EntryCount - 1);
        // The counter rises for legal entries alone, so skipped indexes do not reduce the 1000
        // positions checked. The fixed seed repeats the same positions in each run.
        for (int checked = 0; checked < 1000;) {
            const std::uint32_t index = any_index(random);
            if (table.entry(index) == Egt4Pieces::IllegalEntry)
                continue;
            ++checked;
            table.set_from_index(index);
            const std::string fen = egt4_test::fen_of(table);
            position.fen(fen);
            const std::optional<Egt4Answer> direct = egt4_probe(table, position);
            // Reuses the same board object, so the direct answer has to be taken before this line.
            // From here on the board holds the mirrored position, which the legality check below
            // relies on.
            position.fen(colour_mirrored_fen(fen));
            const std::optional<Egt4Answer> mirrored = egt4_probe(table, position);
            ASSERT_TRUE(direct && mirrored) << fen;
            EXPECT_EQ(direct->score, mirrored->score) << fen;
            // Bare kings are looked up as they stand in both colourings.
            const bool bare_kings = table.square_of(Egt4Pieces::piece1_man) == NoSquare
                                    && table.square_of(Egt4Pieces::piece2_man) == NoSquare;
            // With no pieces left, neither colouring is turned round, so the two moves need not be
            // mirror images. A null move belongs to a side that is lost or has nothing to play,
            // and leaves no move to look for.
            if (bare_kings || mirrored->move.is_null())
                continue;
            ASSERT_EQ(mirror_move(direct->move), mirrored->move) << fen;
            MoveList legal;
            generate_legal_moves(context, position, legal);
            // Compares squares, moving piece and captured piece; other contents of a move, such as
            // its check flag, do not take part.
            const bool found = std::any_of(legal.begin(), legal.end(), [&](const MoveEntry& e) {
                return e.move.from() == mirrored->move.from() && e.move.to() == mirrored->move.to()
                       && e.move.piece() == mirrored->move.piece()
                       && e.move.capture() == mirrored->move.capture();
            });
            EXPECT_TRUE(found) << colour_mirrored_fen(fen) << " " << move_text(mirrored->move);
        }
    }
}

}  // namespace
}  // namespace korvane
