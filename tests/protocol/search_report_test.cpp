// The text of the "info" lines.

#include "protocol/search_report.h"

#include <gtest/gtest.h>

#include "board/chess_position.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "protocol/wdl_model.h"
#include "tests/support/positions.h"

namespace korvane {
namespace {

TEST(ScoreTextTest, MateScoresCountMovesOfTheSideToMove) {
    // With d = 30000 minus the score, the positive rows all fit d / 2 + 1 in whole numbers: 29997
    // gives 3 / 2 + 1 = 2, and 29898 gives 102 / 2 + 1 = 52.
    EXPECT_EQ(score_text(29999), "mate 1");
    EXPECT_EQ(score_text(29998), "mate 2");
    EXPECT_EQ(score_text(29997), "mate 2");
    EXPECT_EQ(score_text(29995), "mate 3");
    EXPECT_EQ(score_text(29898), "mate 52");
    // For the side being mated the rows fit d / 2 without the extra one: -29998 gives 2 / 2 = 1
    // and -29898 gives 102 / 2 = 51, so the same distance reads one move shorter than on the
    // winning side.
    EXPECT_EQ(score_text(-29998), "mate -1");
    EXPECT_EQ(score_text(-29996), "mate -2");
    EXPECT_EQ(score_text(-29898), "mate -51");
}

TEST(ScoreTextTest, OtherScoresAreCentipawns) {
    EXPECT_EQ(score_text(0), "cp 0");
    EXPECT_EQ(score_text(34), "cp 34");
    EXPECT_EQ(score_text(-250), "cp -250");
    // One point below the lowest mate score tested above, so this pair and its negative pin the
    // exact edge between the two forms.
    EXPECT_EQ(score_text(29897), "cp 29897");
    EXPECT_EQ(score_text(-29897), "cp -29897");
}

// A line of moves played from a FEN, as the search would have found it.
PrincipalVariation line_of(const std::string& fen,
                           std::initializer_list<const char*> moves,
                           int score) {
    // The position advances with the line, because each text is only legal, and only parsed
    // correctly, in the position left by the moves before it.
    ChessPosition position(test::board_tables());
    position.fen(fen);
    PrincipalVariation line;
    for (const char* text : moves) {
        const Move move = legal_move_from_text(position, text);
        // This check is not fatal: a mistyped move marks the test as failed, but the loop still
        // goes on with the null move.
        EXPECT_FALSE(move.is_null()) << text;
        // Assigning at index length() appends, and the line grows by one entry each time.
        line[line.length()] = MoveEntry{move, 0};
        make_move(position, MoveEntry{move, 0});
    }
    line.score = score;
    return line;
}

TEST(InfoLineTest, FieldsComeInProtocolOrderAndThePvEndsInABlank) {
    const PrincipalVariation line = line_of(StartPositionFen, {"e2e4", "e7e5", "g1f3"}, 34);
    // The order is depth, seldepth, milliseconds, nodes. The nps expected below is 3014881 / 1520
    // = 1983 whole nodes per millisecond, times 1000.
    const LineFigures figures{12, 21, 1520, 3014881};
    EXPECT_EQ(info_line(figures, 0, line, false),
              "info depth 12 seldepth 21 score cp 34 time 1520 nodes 3014881 nps 1983000 "
              "pv e2e4 e7e5 g1f3 ");
}

TEST(InfoLineTest, MultipvFieldComesBeforeTheScoreWhenAsked) {
    // The second argument of info_line is the line's number; 0, as in the test above, leaves the
    // multipv field out.
    const PrincipalVariation line = line_of(StartPositionFen, {"d2d4"}, -5);
    EXPECT_EQ(info_line({3, 4, 10, 500}, 2, line, false),
              "info depth 3 seldepth 4 multipv 2 score cp -5 time 10 nodes 500 nps 50000 pv d2d4 ");
}

TEST(InfoLineTest, NodesPerSecondDividesBeforeItMultiplies) {
    // Multiplying first would give 1999 * 1000 / 2 = 999500 instead.
    const PrincipalVariation line = line_of(StartPositionFen, {"d2d4"}, 0);
    // 1999 / 2 = 999 whole nodes per millisecond.
    EXPECT_NE(info_line({1, 1, 2, 1999}, 0, line, false).find(" nps 999000 "), std::string::npos);
}

TEST(InfoLineTest, MateScoresAndCastlingFollowTheirSettings) {
    const char* fen = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    const PrincipalVariation line = line_of(fen, {"e1g1", "e8c8"}, 29997);
    // The last flag changes only the castling text: false writes the king's target square (e1g1),
    // true writes the square of its rook (e1h1).
    EXPECT_EQ(info_line({5, 5, 7, 70}, 0, line, false),
              "info depth 5 seldepth 5 score mate 2 time 7 nodes 70 nps 10000 pv e1g1 e8c8 ");
    EXPECT_EQ(info_line({5, 5, 7, 70}, 0, line, true),
              "info depth 5 seldepth 5 score mate 2 time 7 nodes 70 nps 10000 pv e1h1 e8a8 ");
}

// The chances follow the score, before the counts; without a material to read them by the
// line is as it always was.
TEST(InfoLineTest, WdlFieldComesRightAfterTheScoreWhenAsked) {
    const PrincipalVariation mate = line_of(StartPositionFen, {"e2e4"}, 29997);
    EXPECT_EQ(info_line({5, 5, 7, 70}, 2, mate, false, 30),
              "info depth 5 seldepth 5 multipv 2 score mate 2 wdl 1000 0 0 time 7 nodes 70 "
              "nps 10000 pv e2e4 ");
    const PrincipalVariation even = line_of(StartPositionFen, {"e2e4"}, 0);
    // The expected shares come from the model itself, so refitting its curves does not break this
    // test of the line's layout.
    const WinDrawLoss chances = win_draw_loss(0, 30);
    EXPECT_EQ(info_line({5, 5, 7, 70}, 0, even, false, 30),
              "info depth 5 seldepth 5 score cp 0 wdl " + std::to_string(chances.win) + " "
                  + std::to_string(chances.draw) + " " + std::to_string(chances.loss)
                  + " time 7 nodes 70 nps 10000 pv e2e4 ");
    // An empty material drops the whole wdl field, which is also what the calls without a fifth
    // argument get.
    EXPECT_EQ(info_line({5, 5, 7, 70}, 0, even, false, std::nullopt),
              "info depth 5 seldepth 5 score cp 0 time 7 nodes 70 nps 10000 pv e2e4 ");
}

}  // namespace
}  // namespace korvane
