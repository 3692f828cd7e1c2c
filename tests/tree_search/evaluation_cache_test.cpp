// The cache of static evaluations: a stored value is found again for its position, and a
// position that shares the key but may evaluate differently is not served the stored value.

#include <gtest/gtest.h>

#include <string>

#include "tests/evaluation/eval_test_support.h"
#include "tree_search/evaluation_cache.h"

namespace korvane {
namespace {

using test::CaseName;
using test::position_from;

constexpr const char* Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr std::uint64_t AnyKey = 0x9D39247E33776D41ULL;

TEST(EvaluationCacheTest, FindsTheStoredValueOfThePosition) {
    EvaluationCache cache;
    const auto position = position_from(Start);
    EXPECT_FALSE(cache.find(*position, AnyKey));
    cache.store(*position, AnyKey, -37);
    ASSERT_TRUE(cache.find(*position, AnyKey));
    EXPECT_EQ(*cache.find(*position, AnyKey), -37);
    EXPECT_FALSE(cache.find(*position, AnyKey ^ 1));
}

TEST(EvaluationCacheTest, ClearForgetsEveryValue) {
    EvaluationCache cache;
    const auto position = position_from(Start);
    cache.store(*position, AnyKey, 12);
    cache.clear();
    EXPECT_FALSE(cache.find(*position, AnyKey));
}

// Key 0 is what an empty entry holds, so it must never count as found.
TEST(EvaluationCacheTest, KeyZeroIsNeverFound) {
    EvaluationCache cache;
    const auto position = position_from(Start);
    EXPECT_FALSE(cache.find(*position, 0));
    cache.store(*position, 0, 5);
    EXPECT_FALSE(cache.find(*position, 0));
}

// Positions given the same key on purpose: the check word must still tell them apart when
// anything the evaluation reads besides the placement differs, or when the occupancy does.
struct DistinctCase {
    std::string name;
    std::string stored_fen;
    std::string probed_fen;
};

void PrintTo(const DistinctCase& c, std::ostream* os) { *os << c.name; }

class EvaluationCacheDistinctTest : public testing::TestWithParam<DistinctCase> {};

TEST_P(EvaluationCacheDistinctTest, SameKeyIsNotEnough) {
    const DistinctCase& c = GetParam();
    EvaluationCache cache;
    cache.store(*position_from(c.stored_fen), AnyKey, 40);
    EXPECT_FALSE(cache.find(*position_from(c.probed_fen), AnyKey));
}

INSTANTIATE_TEST_SUITE_P(
    Positions,
    EvaluationCacheDistinctTest,
    testing::Values(DistinctCase{"OtherSideToMove", Start,
                                 "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"},
                    DistinctCase{"WhiteLostItsCastlingRights", Start,
                                 "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w kq - 0 1"},
                    DistinctCase{"OneCastlingRightLess", Start,
                                 "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Kkq - 0 1"},
                    DistinctCase{"RightsOfTheOtherSide", "4k2r/8/8/8/8/8/8/4K2R w K - 0 1",
                                 "4k2r/8/8/8/8/8/8/4K2R w k - 0 1"},
                    DistinctCase{"OtherOccupancy", Start,
                                 "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1"}),
    CaseName());

}  // namespace
}  // namespace korvane
