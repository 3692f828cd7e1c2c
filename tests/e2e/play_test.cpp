// Short games against stockfish, part of every test run; the longer set is in
// play_long_test.cpp.

#include "tests/e2e/game_driver.h"

namespace korvane::e2e {
namespace {

class PlayTest : public testing::TestWithParam<GameSetup> {};

TEST_P(PlayTest, GameAgainstStockfishEndsWithoutCrashIllegalMoveOrLossOnTime) {
    play_against_stockfish(GetParam());
}

// clang-format off
const GameSetup Games[] = {
    {"startpos_korvane_white_1s_10ms", -1, true, false, 80, 1000, 10},
    {"opening_7_korvane_black_pondering_1s_10ms", 7, false, true, 80, 1000, 10},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Quick, PlayTest, testing::ValuesIn(Games), test::CaseName());

}  // namespace
}  // namespace korvane::e2e
