// Longer games against stockfish at several time controls, with and without pondering.
// Labelled slow.

#include "tests/e2e/game_driver.h"

namespace korvane::e2e {
namespace {

class LongPlayTest : public testing::TestWithParam<GameSetup> {};

TEST_P(LongPlayTest, GameAgainstStockfishEndsWithoutCrashIllegalMoveOrLossOnTime) {
    play_against_stockfish(GetParam());
}

// clang-format off
const GameSetup Games[] = {
    {"opening_1_korvane_white_pondering_1s_10ms", 1, true, true, 200, 1000, 10},
    {"opening_2_korvane_black_1s_10ms", 2, false, false, 200, 1000, 10},
    {"opening_100_korvane_white_2s_0ms", 100, true, false, 200, 2000, 0},
    {"opening_101_korvane_black_pondering_2s_0ms", 101, false, true, 200, 2000, 0},
    {"opening_1000_korvane_white_pondering_300ms_100ms", 1000, true, true, 200, 300, 100},
    {"opening_1001_korvane_black_pondering_10s_100ms", 1001, false, true, 200, 10000, 100},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Long, LongPlayTest, testing::ValuesIn(Games), test::CaseName());

}  // namespace
}  // namespace korvane::e2e
