/*
 * Checks the line of best moves that a search builds up and the list that keeps the finished
 * lines. The first tests cover the line alone: appending by index, extending a child line by a
 * move, and copying. The others insert lines into a result list and read them back through a
 * snapshot or as the first line, checking their order, replacement, limits and the choice of a
 * weaker line. The small helpers build lines from bare squares, so no board is needed.
 */
#include "tree_search/principal_variation.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace korvane {
namespace {

// Piece and capture are the same for all entries, so test moves differ only in their squares and
// score.
MoveEntry entry(Square from, Square to, std::int32_t score = 0) {
    return MoveEntry{Move(from, to, MoveCode::normal_move, white_knight, no_piece), score};
}

// Fills the line from index 0 upwards, because an index may be at most the current length; writing
// at the length appends.
PrincipalVariation line_of(std::vector<MoveEntry> moves, int score, int depth) {
    PrincipalVariation line;
    for (int i = 0; i < int(moves.size()); ++i)
        line[i] = moves[std::size_t(i)];
    line.score = score;
    line.depth = depth;
    return line;
}

// Reduces each line to the destination of its first move, which the list tests use to tell lines
// apart.
std::vector<Square> first_destinations(const ResultSnapshot& snapshot) {
    std::vector<Square> to;
    for (const PrincipalVariation& line : snapshot.lines)
        to.push_back(line[0].move.to());
    return to;
}

TEST(PrincipalVariationTest, IndexAtTheEndAppendsAndBeyondItThrows) {
    PrincipalVariation line;
    line[0] = entry(1, 18);
    line[1] = entry(62, 45);
    EXPECT_EQ(line.length(), 2);
    try {
        // The length is 2, so index 2 would still append, while 3 would leave a gap. The failed
        // access must not change the length.
        line[3] = entry(6, 21);
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "PrincipalVariation::operator[]() parameter out of range");
    }
    EXPECT_EQ(line.length(), 2);
}

TEST(PrincipalVariationTest, ExtendPutsTheMoveBeforeTheChildLineAndClearsScoreAndDepth) {
    PrincipalVariation child = line_of({entry(62, 45), entry(6, 21)}, 17, 4);
    PrincipalVariation parent = line_of({entry(12, 28)}, 33, 5);
    // The parent's former move is discarded: the result is the new move followed by the two of the
    // child. Score and depth return to 0, so a caller has to set them after extending.
    parent.extend(entry(1, 18), child);
    ASSERT_EQ(parent.length(), 3);
    EXPECT_EQ(parent[0].move.to(), 18);
    EXPECT_EQ(parent[1].move.to(), 45);
    EXPECT_EQ(parent[2].move.to(), 21);
    EXPECT_EQ(parent.score, 0);
    EXPECT_EQ(parent.depth, 0);
}

TEST(PrincipalVariationTest, ExtendingAFullLineKeepsItWithinItsCapacity) {
    PrincipalVariation full;
    for (int i = 0; i < PrincipalVariation::MaxLength; ++i)
        full[i] = entry(1, 18);
    PrincipalVariation parent;
    // One move plus a full child exceeds the capacity by one, so the result has to be cut instead
    // of written past the end.
    parent.extend(entry(6, 21), full);
    EXPECT_EQ(parent.length(), PrincipalVariation::MaxLength);
}

TEST(PrincipalVariationTest, CopyCarriesLengthScoreDepthAndCountsTheChange) {
    const PrincipalVariation source = line_of({entry(1, 18), entry(62, 45)}, -12, 7);
    PrincipalVariation target;
    const std::uint32_t before = target.changes();
    target = source;
    EXPECT_EQ(target.length(), 2);
    EXPECT_EQ(target.score, -12);
    EXPECT_EQ(target.depth, 7);
    EXPECT_EQ(target[1].move.to(), 45);
    // The target's own counter goes up by one on assignment.
    EXPECT_EQ(target.changes(), before + 1);
}

TEST(ResultListTest, LinesAreOrderedByDepthThenScoreAndCutToMultipv) {
    ResultList list;
    list.set_multipv(3);
    list.insert_line(line_of({entry(1, 16)}, 10, 5));
    list.insert_line(line_of({entry(1, 17)}, 40, 5));
    list.insert_line(line_of({entry(1, 18)}, -5, 6));
    list.insert_line(line_of({entry(1, 19)}, 90, 4));
    const ResultSnapshot snapshot = list.snapshot();
    // Depth decides first: the line of depth 6 leads despite its score of -5, then 40 comes before
    // 10 at depth 5. The line of depth 4 falls off the end although it has the best score, and it
    // still counts as an update.
    EXPECT_EQ(first_destinations(snapshot), (std::vector<Square>{18, 17, 16}));
    EXPECT_EQ(snapshot.updates, 4);
    EXPECT_EQ(snapshot.multipv, 3);
}

TEST(ResultListTest, ALineWithTheSameFirstMoveReplacesTheOldOne) {
    ResultList list;
    list.set_multipv(3);
    list.insert_line(line_of({entry(1, 16)}, 10, 5));
    list.insert_line(line_of({entry(1, 17)}, 20, 5));
    // Starts with the same move as the first line, so it takes that line's place instead of adding
    // a third. Its score of 30 also moves it ahead of the line with 20.
    list.insert_line(line_of({entry(1, 16), entry(62, 45)}, 30, 5));
    const ResultSnapshot snapshot = list.snapshot();
    ASSERT_EQ(snapshot.lines.size(), 2u);
    EXPECT_EQ(first_destinations(snapshot), (std::vector<Square>{16, 17}));
    EXPECT_EQ(snapshot.lines[0].length(), 2);
}

TEST(ResultListTest, EmptyLinesAreIgnoredAndCountNoUpdate) {
    ResultList list;
    list.insert_line(PrincipalVariation{});
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.updates(), 0);
    list.replace_with(PrincipalVariation{});
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.updates(), 0);
}

// An iteration that fails low or is stopped early ends with an empty root line; the line
// found before must stay the result, since the search still answers its move.
TEST(ResultListTest, AnEmptyReplacementKeepsTheLastLineFound) {
    ResultList list;
    list.replace_with(line_of({entry(1, 16)}, 90, 7));
    list.replace_with(PrincipalVariation{});
    const ResultSnapshot snapshot = list.snapshot();
    EXPECT_EQ(first_destinations(snapshot), (std::vector<Square>{16}));
    // The ignored replacement does not count as an update.
    EXPECT_EQ(snapshot.updates, 1);
}

// Values outside the range are moved to the nearest limit, so at least one line is always kept.
TEST(ResultListTest, MultipvIsKeptWithinOneToFifty) {
    ResultList list;
    list.set_multipv(0);
    EXPECT_EQ(list.multipv(), 1);
    list.set_multipv(100);
    EXPECT_EQ(list.multipv(), ResultList::MaxLines);
}

// The margin is the largest allowed distance from the best score, and draw is the number that
// selects among the lines within it.
struct WeakerLineCase {
    std::string name;
    int margin;
    std::uint32_t draw;
    Square expected_to;
};

void PrintTo(const WeakerLineCase& c, std::ostream* os) { *os << c.name; }

class WeakerLineTest : public testing::TestWithParam<WeakerLineCase> {};

// Lines scoring 50, 20 and -200: a margin of 100 leaves two to choose from.
TEST_P(WeakerLineTest, PicksAmongTheLinesWithinTheMargin) {
    const WeakerLineCase& c = GetParam();
    ResultList list;
    list.set_multipv(3);
    list.insert_line(line_of({entry(1, 16)}, -200, 5));
    list.insert_line(line_of({entry(1, 17)}, 20, 5));
    list.insert_line(line_of({entry(1, 18)}, 50, 5));
    // The cases fit an index of draw modulo the number of candidates. With margin 100 there are
    // two, so 4 gives the best line and 7 the second. Margin 0 leaves one, and margin 1000 admits
    // all three, where 5 gives index 2, the worst.
    const MoveEntry chosen = list.choose_weaker_line(c.margin, c.draw);
    EXPECT_EQ(chosen.move.to(), c.expected_to);
    PrincipalVariation first;
    ASSERT_TRUE(list.first_line(first));
    // The chosen line must also become the first one, so that reading the result afterwards gives
    // the same move.
    EXPECT_EQ(first[0].move.to(), c.expected_to);
}

INSTANTIATE_TEST_SUITE_P(Draws,
                         WeakerLineTest,
                         testing::Values(WeakerLineCase{"EvenDrawKeepsTheBest", 100, 4, 18},
                                         WeakerLineCase{"OddDrawTakesTheSecond", 100, 7, 17},
                                         WeakerLineCase{"ZeroMarginAlwaysKeepsTheBest", 0, 7, 18},
                                         WeakerLineCase{"WideMarginReachesTheWorst", 1000, 5, 16}),
                         test::CaseName());

}  // namespace
}  // namespace korvane
