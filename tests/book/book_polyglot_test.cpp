// Books written by Debian's polyglot make-book from games in this file: the keys, move
// fields and weights come from an independent program, and the engine must find each
// game position's records, answer only with their moves and in proportion to their
// weights, and write castling in either notation.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// The same game is held twice: san goes into the PGN that make-book reads, uci drives the engine's
// replay. The two must agree ply by ply, or the replay looks up positions the book never saw.
// Castling in uci is written as the king's two-square step.
struct Game {
    const char* result;
    const char* san;
    std::vector<std::string> uci;
};

// Start position: 1.e4 weighs 3 (a win, a loss, a draw), 1.d4 4 (two wins), 1.c4 1 (a
// draw). After 1.e4: 1...e5 2 (one black win), 1...c5 1. Castling: white short after
// 3...Bc5, black short after 5.d3 of the black win, white long after 4...Qd7.
const std::vector<Game>& games() {
    static const std::vector<Game> list = {
        {"1-0",
         "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O-O Nf6 5. d3 O-O",
         {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "e1g1", "g8f6", "d2d3", "e8g8"}},
        {"0-1",
         "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. c3 Nf6 5. d3 O-O",
         {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "c2c3", "g8f6", "d2d3", "e8g8"}},
        {"1-0",
         "1. d4 d5 2. Nc3 Nc6 3. Bf4 Bf5 4. Qd2 Qd7 5. O-O-O O-O-O",
         {"d2d4", "d7d5", "b1c3", "b8c6", "c1f4", "c8f5", "d1d2", "d8d7", "e1c1", "e8c8"}},
        {"1-0", "1. d4 Nf6 2. c4 e6", {"d2d4", "g8f6", "c2c4", "e7e6"}},
        {"1/2-1/2", "1. c4 e5 2. Nc3 Nf6", {"c2c4", "e7e5", "b1c3", "g8f6"}},
        {"1/2-1/2", "1. e4 c5 2. Nf3 d6", {"e2e4", "c7c5", "g1f3", "d7d6"}},
    };
    return list;
}

// An empty result means polyglot was not found, which the fixture turns into a skip. The fixed
// path is tried first because /usr/games is often absent from PATH.
std::string polyglot_program() {
    if (std::filesystem::exists("/usr/games/polyglot"))
        return "/usr/games/polyglot";
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && std::filesystem::exists(dir + "/polyglot"))
            return dir + "/polyglot";
    return "";
}

// PGN needs a blank line between the tags and the moves and another after each game. The result is
// written as a tag and again as the token that ends the moves.
std::string pgn_text() {
    std::string text;
    for (const Game& game : games())
        text += std::string("[Event \"korvane book test\"]\n[Result \"") + game.result + "\"]\n\n"
                + game.san + " " + game.result + "\n\n";
    return text;
}

// Reads the book without going through Book, so the tests have separate figures to compare its
// answers with. Records are 16 bytes: key 8, move 2, weight 2, learn 4. An unreadable file gives
// no records, and a tail shorter than 16 bytes is ignored.
std::vector<BookRecord> read_all_records(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<BookRecord> records;
    for (std::size_t offset = 0; offset + 16 <= bytes.size(); offset += 16) {
        // Big-endian: bytes 01 02 give 1 << 8 | 2 = 258. Without the cast to unsigned char, a byte
        // of 0x80 or more could be sign-extended and overwrite the higher bits already gathered.
        auto field = [&](std::size_t at, int count) {
            std::uint64_t value = 0;
            for (int i = 0; i < count; ++i)
                value = value << 8 | static_cast<unsigned char>(bytes[offset + at + i]);
            return value;
        };
        records.push_back({field(0, 8), static_cast<std::uint16_t>(field(8, 2)),
                           static_cast<std::uint16_t>(field(10, 2)),
                           static_cast<std::uint32_t>(field(12, 4))});
    }
    return records;
}

// True when the side moving at this ply won or drew. Even plies are White's: for "0-1" at ply 1
// both comparisons are false, hence equal, and Black scored; at ply 0 they differ, and White did
// not.
bool mover_scored(const Game& game, std::size_t ply) {
    const std::string result = game.result;
    const bool white_moves = ply % 2 == 0;
    return result == "1/2-1/2" || (result == "1-0") == white_moves;
}

class PolyglotBookTest : public ::testing::Test {
protected:
    // Runs once for this suite and again for the castling suite derived from it, over the same
    // directory. The records are assigned, not appended, so a second run does not double them. On
    // failure nothing is asserted here; SetUp reports empty records.
    static void SetUpTestSuite() {
        const std::string program = polyglot_program();
        if (program.empty() || !dir->ok())
            return;
        test::write_file(dir->path("games.pgn"), pgn_text());
        // The quotes are needed because the book's name contains a space. With -min-game 1 a move
        // played in a single game is kept, and many of the moves here occur just once.
        const std::string command = program + " make-book -pgn '" + dir->path("games.pgn")
                                    + "' -bin '" + book_path() + "' -min-game 1 > '"
                                    + dir->path("make-book.log") + "' 2>&1";
        if (std::system(command.c_str()) == 0)
            all_records = read_all_records(book_path());
    }

    void SetUp() override {
        // A missing program skips the test, but a program that is present and yields no records
        // fails it, so a broken make-book run cannot pass as a skip.
        if (polyglot_program().empty())
            GTEST_SKIP() << "Debian's polyglot (make-book) is not installed; "
                            "install the polyglot package to run the book tests on real books";
        ASSERT_FALSE(all_records.empty()) << "polyglot make-book wrote no book";
        book.open(book_path());
        // A fixed seed makes the weighted draws repeat from run to run, so the proportion test
        // does not fail at random.
        book.seed(2024);
    }

    static std::string book_path() { return dir->path("korvane book.bin"); }

    // A plain scan over all records, independent of the way Book looks up a key. A key without
    // records gives an empty vector.
    static std::vector<BookRecord> records_for(std::uint64_t key) {
        std::vector<BookRecord> found;
        for (const BookRecord& record : all_records)
            if (record.key == key)
                found.push_back(record);
        return found;
    }

    // A fatal assertion returns from this helper alone: on an illegal move the position stays as
    // it was and the caller goes on.
    void play(const std::string& text) {
        const Move m = legal_move_from_text(position, text);
        ASSERT_FALSE(m.is_null()) << text << " is not legal in " << position.to_fen();
        make_move(position, m);
    }

    // Leaves the position after the first `plies` half-moves; 0 gives the start position, and
    // `plies` must not exceed the game's length.
    void play_game_prefix(const Game& game, std::size_t plies) {
        position.set_start_position();
        for (std::size_t i = 0; i < plies; ++i)
            play(game.uci[i]);
    }

    static inline std::unique_ptr<test::ScratchDirectory> dir =
        std::make_unique<test::ScratchDirectory>();
    static inline std::vector<BookRecord> all_records;
    Book book;
    ChessPosition position{board_tables()};
};

TEST_F(PolyglotBookTest, AMoveIsInTheBookExactlyWhenSomeGameScoredWithIt) {
    // make-book drops a move whose games were all lost by its mover.
    std::map<std::pair<std::uint64_t, std::string>, bool> scored;
    for (const Game& game : games()) {
        position.set_start_position();
        for (std::size_t ply = 0; ply < game.uci.size(); ++ply) {
            // The entry starts as false and stays true once one game scored. 1.e4 is lost in the
            // second game but won in the first, so it is true; 4.c3 occurs only in the lost game
            // and stays false.
            scored[{position.full_key(), game.uci[ply]}] |= mover_scored(game, ply);
            play(game.uci[ply]);
        }
    }
    for (const Game& game : games()) {
        position.set_start_position();
        for (std::size_t ply = 0; ply < game.uci.size(); ++ply) {
            SCOPED_TRACE(std::string(game.san) + ", ply " + std::to_string(ply));
            const Move played = legal_move_from_text(position, game.uci[ply]);
            ASSERT_FALSE(played.is_null());
            bool found = false;
            for (const BookRecord& record : records_for(position.full_key())) {
                // Each record under the key must decode to a legal move, not just the one being
                // looked for. Comparing Move values rather than text keeps the castling notation
                // out of the comparison.
                const Move move = legal_book_move(position, record.move);
                ASSERT_FALSE(move.is_null()) << "book record " << record.move << " not legal";
                found = found || move == played;
            }
            // Equality checks both directions: a scoring move must be present and a move that only
            // lost must be absent. The extra parentheses keep the macro from splitting its
            // arguments at the comma inside the braces.
            EXPECT_EQ(found, (scored[{position.full_key(), game.uci[ply]}]))
                << move_text(played, true);
            make_move(position, played);
        }
    }
}

TEST_F(PolyglotBookTest, AnswersAreBookMovesPlayedInProportionToTheirWeights) {
    std::map<std::uint64_t, bool> seen;
    for (const Game& game : games()) {
        for (std::size_t plies = 0; plies <= game.uci.size(); ++plies) {
            play_game_prefix(game, plies);
            // Games share positions, the start position among them, and each needs its draws only
            // once. The loop also visits the position after a game's last move.
            if (seen[position.full_key()])
                continue;
            seen[position.full_key()] = true;
            SCOPED_TRACE(position.to_fen());

            std::map<std::string, double> weight_of;
            double total = 0;
            for (const BookRecord& record : records_for(position.full_key())) {
                // Weights are summed by move text, so two records for one move would count as one
                // answer with their joint weight.
                weight_of[move_text(legal_book_move(position, record.move), false)] +=
                    record.weight;
                total += record.weight;
            }
            // Many draws are needed only where there is a choice. With a single move p is 1 and
            // sigma 0, so the 20 draws must all give it.
            const int draws = weight_of.size() > 1 ? 20000 : 20;
            std::map<std::string, int> played;
            for (int i = 0; i < draws; ++i)
                ++played[book.move_text_for(position, false)];
            // With no weight under the key there is nothing to draw from, and dividing by the
            // total below would be meaningless.
            if (total == 0) {
                EXPECT_EQ(played[""], draws);
                continue;
            }
            for (const auto& [text, count] : played)
                ASSERT_TRUE(weight_of.count(text)) << "answer '" << text << "' is not in the book";
            for (const auto& [text, weight] : weight_of) {
                const double p = weight / total;
                // Standard deviation of a binomial count. For 1.e4, weight 3 of 8, p is 0.375:
                // 7500 of 20000 draws are expected, sigma is about 68.5, and the count may be off
                // by about 343. The added 0.5 absorbs rounding when sigma is 0.
                const double sigma = std::sqrt(draws * p * (1 - p));
                EXPECT_NEAR(played[text], p * draws, 5 * sigma + 0.5) << text;
            }
        }
    }
}

TEST_F(PolyglotBookTest, TheStartPositionHasThreeWeightedMoves) {
    // Guards the premise of the proportion test: several moves of unequal weight.
    position.set_start_position();
    // Asks Book itself for the records, unlike the proportion test, which takes its weights from
    // the separate reader.
    const std::vector<BookRecord> records = book.records_of(position.full_key());
    std::map<std::string, int> weight_of;
    for (const BookRecord& record : records)
        weight_of[move_text(legal_book_move(position, record.move), false)] = record.weight;
    ASSERT_EQ(weight_of.size(), 3u);
    EXPECT_LT(weight_of["c2c4"], weight_of["e2e4"]);
    EXPECT_LT(weight_of["e2e4"], weight_of["d2d4"]);
}

// `game` indexes games() and `plies` counts the half-moves before the castling move, so uci[plies]
// is that move. Reordering or editing the games means updating these numbers.
struct CastlingCase {
    const char* name;
    std::size_t game;
    std::size_t plies;
    const char* standard_text;
    const char* chess960_text;
};

void PrintTo(const CastlingCase& c, std::ostream* os) { *os << c.name; }

class PolyglotCastlingTest : public PolyglotBookTest,
                             public ::testing::WithParamInterface<CastlingCase> {};

// Each case's position has one book move, so both random draws must return it and only the
// notation can differ: the king's target square, or the rook's square for Chess960. After 3...Bc5,
// for instance, 4.c3 only lost and is not in the book, leaving 4.O-O.
TEST_P(PolyglotCastlingTest, BookCastlingIsWrittenInTheChosenNotation) {
    const CastlingCase& c = GetParam();
    play_game_prefix(games()[c.game], c.plies);
    EXPECT_EQ(book.move_text_for(position, false), c.standard_text);
    EXPECT_EQ(book.move_text_for(position, true), c.chess960_text);
}

// Black's short castling comes from the second game because Black lost the first, where the same
// move scored nothing and was dropped.
INSTANTIATE_TEST_SUITE_P(Sides,
                         PolyglotCastlingTest,
                         ::testing::Values(CastlingCase{"WhiteShort", 0, 6, "e1g1", "e1h1"},
                                           CastlingCase{"BlackShort", 1, 9, "e8g8", "e8h8"},
                                           CastlingCase{"WhiteLong", 2, 8, "e1c1", "e1a1"}),
                         test::CaseName());

}  // namespace
}  // namespace korvane
