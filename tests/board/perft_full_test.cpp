// Every count of the perft suite, to the deepest listed depth (about 200 million nodes
// for the largest). Slow: run with the slow label.

#include "tests/board/board_test_support.h"

namespace korvane::test {
namespace {

class PerftSuiteFull : public ::testing::TestWithParam<PerftCase> {};

TEST_P(PerftSuiteFull, CountsMatchAtEveryListedDepth) {
    check_perft_counts(GetParam(), UINT64_MAX);
}

INSTANTIATE_TEST_SUITE_P(Positions,
                         PerftSuiteFull,
                         ::testing::ValuesIn(perft_suite_or_placeholder()),
                         [](const auto& param_info) {
                             return std::to_string(param_info.index) + "_"
                                    + test_name_from(param_info.param.name);
                         });

}  // namespace
}  // namespace korvane::test
