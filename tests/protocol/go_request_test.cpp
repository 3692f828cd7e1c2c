// The words of "go" as read before they are applied.

#include "protocol/go_request.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace korvane {
namespace {

// These tests feed the words that follow "go" through read_go_request and check which fields of
// the returned GoRequest end up set. The read helper wraps the text in a string stream, so each
// call starts with fresh words and a fresh request. Words are taken from left to right: a later
// word can overwrite what an earlier one set, and a word that cannot be read leaves the rest of
// the line unread.
GoRequest read(const std::string& words_text) {
    std::istringstream words(words_text);
    return read_go_request(words);
}

TEST(GoRequestTest, NoWordsSetNothing) {
    const GoRequest request = read("");
    EXPECT_FALSE(request.wtime || request.btime || request.winc || request.binc);
    EXPECT_FALSE(request.movetime || request.movestogo || request.depth_limit);
    EXPECT_FALSE(request.node_limit);
    EXPECT_FALSE(request.mate_search || request.infinite || request.ponder);
    EXPECT_FALSE(request.has_search_moves);
}

TEST(GoRequestTest, ClockWordsTakeTheirNumbers) {
    const GoRequest request = read("wtime 60000 btime 59000 winc 1000 binc 900 movestogo 12");
    EXPECT_EQ(request.wtime, 60000);
    EXPECT_EQ(request.btime, 59000);
    EXPECT_EQ(request.winc, 1000);
    EXPECT_EQ(request.binc, 900);
    EXPECT_EQ(request.movestogo, 12);
}

TEST(GoRequestTest, ClockNumbersKeepOnlyTheirLow32BitsAsASignedNumber) {
    // 4294967297 is 2^32 + 1, so its low 32 bits are 1; 4294967295 has all 32 bits set, which
    // reads as -1 when signed.
    EXPECT_EQ(read("movetime 4294967297").movetime, 1);
    EXPECT_EQ(read("wtime 4294967295").wtime, -1);
    EXPECT_EQ(read("wtime -100").wtime, -100);
    EXPECT_EQ(read("depth 4294967303").depth_limit, 7);
}

TEST(GoRequestTest, NodesKeepAll64Bits) {
    // 10'000'000'000 lies above 2^32; cut to 32 bits it would come out as 1410065408.
    EXPECT_EQ(read("nodes 10000000000").node_limit, 10'000'000'000);
}

TEST(GoRequestTest, MateAsksForTwiceItsMovesInPliesAndOnlyWhenPositive) {
    const GoRequest mate = read("mate 3");
    EXPECT_TRUE(mate.mate_search);
    EXPECT_EQ(mate.depth_limit, 6);
    for (const char* words : {"mate 0", "mate -2"}) {
        const GoRequest none = read(words);
        EXPECT_FALSE(none.mate_search) << words;
        // No depth limit may be set at all here, which differs from a limit of zero plies.
        EXPECT_FALSE(none.depth_limit) << words;
    }
    // A huge mate distance is no cap, and does not overflow.
    EXPECT_GT(*read("mate 2147483647").depth_limit, 1000);
}

TEST(GoRequestTest, TheLaterOfDepthAndMateSetsTheDepthLimit) {
    // The larger limit wins here and the smaller one below, so neither a minimum nor a maximum of
    // the two would pass. The mate flag survives the later depth.
    const GoRequest depth_last = read("mate 3 depth 9");
    EXPECT_TRUE(depth_last.mate_search);
    EXPECT_EQ(depth_last.depth_limit, 9);
    const GoRequest mate_last = read("depth 9 mate 3");
    EXPECT_EQ(mate_last.depth_limit, 6);
}

TEST(GoRequestTest, FlagsNeedNoArgument) {
    const GoRequest request = read("ponder wtime 1000 infinite");
    EXPECT_TRUE(request.ponder);
    EXPECT_TRUE(request.infinite);
    EXPECT_EQ(request.wtime, 1000);
}

TEST(GoRequestTest, AWordThatIsNotANumberReadsAsZeroAndEndsTheLine) {
    const GoRequest request = read("movetime soon btime 100");
    // The field is set to zero, not left unset, while btime, which comes after the bad word, stays
    // unset.
    EXPECT_EQ(request.movetime, 0);
    EXPECT_FALSE(request.btime);
}

TEST(GoRequestTest, AnUnknownWordEndsTheLine) {
    const GoRequest request = read("wtime 100 whatever btime 100 infinite");
    EXPECT_EQ(request.wtime, 100);
    EXPECT_FALSE(request.btime);
    EXPECT_FALSE(request.infinite);
}

TEST(GoRequestTest, SearchmovesTakesEveryRemainingWordUnchecked) {
    // The second "depth 3" lands in the move list, so the limit stays at 5.
    const GoRequest request = read("depth 5 searchmoves e2e4 zz depth 3");
    EXPECT_TRUE(request.has_search_moves);
    EXPECT_EQ(request.search_moves, (std::vector<std::string>{"e2e4", "zz", "depth", "3"}));
    EXPECT_EQ(request.depth_limit, 5);
    // The flag is set even with no moves after the word, which keeps an empty list apart from no
    // list.
    EXPECT_TRUE(read("searchmoves").has_search_moves);
}

}  // namespace
}  // namespace korvane
