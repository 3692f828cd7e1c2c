// Move generation against the published perft counts of the suite (standard and
// Chess960). Shallow depths run every time; the whole suite is labelled slow.

#include "tests/board/board_test_support.h"

namespace korvane::test {
namespace {

constexpr std::uint64_t QuickNodeBudget = 2'000'000;

class PerftSuite : public ::testing::TestWithParam<PerftCase> {};

TEST_P(PerftSuite, CountsMatchUpToTwoMillionNodes) {
    check_perft_counts(GetParam(), QuickNodeBudget);
}

INSTANTIATE_TEST_SUITE_P(Positions,
                         PerftSuite,
                         ::testing::ValuesIn(perft_suite_or_placeholder()),
                         [](const auto& param_info) {
                             return std::to_string(param_info.index) + "_"
                                    + test_name_from(param_info.param.name);
                         });

// The check bit of every generated move must say whether the opponent is in check after
// it, the counting generator must agree with the list, and both batches must hold what
// they promise, at every node of a small tree.
void verify_tree(ChessPosition& position, int depth) {
    MoveGenContext context(position);
    MoveList list;
    generate_legal_moves(context, position, list);
    ASSERT_EQ(count_legal_moves(context, position), list.count) << position.to_fen();
    if (depth == 0)
        return;
    for (const MoveEntry& entry : list) {
        make_move(position, entry);
        const Side us = position.side_to_move();
        const bool check = position.attackers_of(position.king_square(us), us ^ 1) != 0;
        ASSERT_EQ(entry.move.gives_check(), check)
            << position.to_fen() << " after " << move_text(entry.move, true);
        ASSERT_EQ(position.attackers_of(position.king_square(us ^ 1), us), 0u)
            << "illegal move " << move_text(entry.move, true);
        verify_tree(position, depth - 1);
        unmake_move(position);
    }
}

TEST(PerftTree, CheckBitsAndLeafCountsAgreeWithTheBoardAtEveryNode) {
    const std::vector<PerftCase> cases = read_perft_suite();
    ASSERT_FALSE(cases.empty()) << missing_data(PerftSuiteFile);
    for (const PerftCase& c : cases) {
        ChessPosition position(board_tables());
        position.fen(c.fen);
        verify_tree(position, c.counts.size() > 2 && c.counts[2] > 50000 ? 2 : 3);
    }
}

TEST(PerftTree, ListLeavesEqualCountedLeaves) {
    ChessPosition position(board_tables());
    position.fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    EXPECT_EQ(perft(position, 3, false), 97862u);
    EXPECT_EQ(perft(position, 3, true), 97862u);
}

}  // namespace
}  // namespace korvane::test
