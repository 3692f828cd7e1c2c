// Four-man endgame tables at the root: built while the clock allows, lent transposition-table
// memory when it can spare it, and asked for the move once complete. Each test builds the
// king, bishop and knight table once (a few seconds).

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/tree_search/search_test_support.h"

namespace korvane {
namespace {

using test::SearchRig;

// White to move wins; the same ending with the colours reversed; the lone king to move.
constexpr const char* BishopKnightFen = "8/8/8/4k3/8/8/8/KBN5 w - - 0 1";
constexpr const char* MirroredBishopKnightFen = "kbn5/8/8/8/4K3/8/8/8 b - - 0 1";
constexpr const char* LoneKingToMoveFen = "8/8/8/4k3/8/8/8/KBN5 b - - 0 1";

// A "go" with plenty of clock time, so that the table may be built.
void go_with_clock(SearchRig& rig) {
    rig.tables.time.set_wtime(6'000'000);
    rig.tables.time.set_btime(6'000'000);
    rig.analysis.think();
}

// A "go depth N" without clock: tables are not built, only consulted.
void go_depth(SearchRig& rig, int depth) {
    rig.analysis.set_limits({.depth_limit = depth});
    rig.analysis.think();
}

void expect_answered_from_table(SearchRig& rig) {
    EXPECT_EQ(rig.status().iteration_depth(), 2);
    EXPECT_EQ(rig.status().stop_signal(), StopSignal::stop);
    const ResultSnapshot snapshot = rig.status().result_snapshot();
    ASSERT_EQ(snapshot.lines.size(), 1u);
    ASSERT_EQ(snapshot.lines[0].length(), 1);
    // The line carries the table's mate score, so the report prints a mate.
    EXPECT_GE(snapshot.lines[0].score, MateBound);
    EXPECT_EQ(snapshot.lines[0].score, rig.status().root_score());
    EXPECT_EQ(snapshot.lines[0][0].move, rig.status().root_best_move().move);
    EXPECT_TRUE(rig.status().ponder_move().move.is_null());
}

TEST(RootEndgameTest, DepthLimitedSearchDoesNotBuildATable) {
    SearchRig rig;
    rig.set_position(BishopKnightFen);
    go_depth(rig, 3);
    EXPECT_FALSE(rig.analysis.endgame_tables().bishop_knight_table().is_started());
    EXPECT_EQ(rig.status().iteration_depth(), 3);
    EXPECT_EQ(rig.tables.transposition.reserved_clusters(), 0u);
}

TEST(RootEndgameTest, TableBuiltOnLentMemoryAnswersBothColoursAndKeepsLendingSafe) {
    SearchRig rig;
    rig.set_position(BishopKnightFen);
    rig.tables.time.set_infinite();
    go_with_clock(rig);
    ASSERT_TRUE(rig.analysis.endgame_tables().bishop_knight_table().is_ready());
    EXPECT_FALSE(rig.analysis.endgame_tables().bishop_knight_table().owns_storage());
    EXPECT_EQ(rig.tables.transposition.reserved_clusters(), TranspositionTable::LentClusters);
    expect_answered_from_table(rig);
    // Answering keeps an infinite search infinite: its "bestmove" waits for "stop".
    EXPECT_TRUE(rig.tables.time.is_infinite());
    rig.tables.time.clear_infinite_and_ponder();

    rig.set_position(MirroredBishopKnightFen);
    go_depth(rig, 10);
    expect_answered_from_table(rig);

    // The side that is lost gets no move from the table and is searched normally.
    rig.set_position(LoneKingToMoveFen);
    go_depth(rig, 4);
    EXPECT_EQ(rig.status().iteration_depth(), 4);
    EXPECT_FALSE(rig.status().root_best_move().move.is_null());

    // A resize frees the lent memory: the table must not be consulted any more.
    ASSERT_TRUE(rig.tables.transposition.resize(32));
    rig.set_position(BishopKnightFen);
    go_depth(rig, 4);
    EXPECT_FALSE(rig.analysis.endgame_tables().bishop_knight_table().is_ready());
    EXPECT_EQ(rig.status().iteration_depth(), 4);

    // Another ending frees the tables and ends the lending.
    rig.set_position("8/8/8/4k3/8/8/8/KRN5 w - - 0 1");
    go_depth(rig, 3);
    EXPECT_EQ(rig.tables.transposition.reserved_clusters(), 0u);
    EXPECT_FALSE(rig.analysis.endgame_tables().bishop_knight_table().is_started());
}

TEST(RootEndgameTest, TableOwnsItsStorageWhenTheHashTableIsTooSmallToLend) {
    SearchRig rig;
    ASSERT_TRUE(rig.tables.transposition.resize(TranspositionTable::MinimumMib));
    rig.set_position(BishopKnightFen);
    go_with_clock(rig);
    ASSERT_TRUE(rig.analysis.endgame_tables().bishop_knight_table().is_ready());
    EXPECT_TRUE(rig.analysis.endgame_tables().bishop_knight_table().owns_storage());
    EXPECT_EQ(rig.tables.transposition.reserved_clusters(), 0u);
    expect_answered_from_table(rig);
}

TEST(RootEndgameTest, PonderSearchAnsweredFromATableWaitsForPonderhit) {
    SearchRig rig;
    rig.set_position(BishopKnightFen);
    rig.tables.time.set_wtime(6'000'000);
    rig.tables.time.set_btime(6'000'000);
    rig.tables.time.set_ponder();
    rig.status().request_start();
    rig.analysis.run_search();
    expect_answered_from_table(rig);
    EXPECT_EQ(rig.status().search_state(), SearchState::waiting);
}

TEST(RootEndgameTest, StopDuringTheBuildIsHonouredBetweenPortions) {
    SearchRig rig;
    rig.set_position(BishopKnightFen);
    rig.tables.time.set_infinite();
    rig.status().request_start();
    std::thread search([&rig] { rig.analysis.run_search(); });
    while (rig.status().iteration_depth() < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rig.tables.time.clear_infinite_and_ponder();
    rig.status().request_stop();
    search.join();
    EXPECT_FALSE(rig.analysis.endgame_tables().bishop_knight_table().is_ready());
    EXPECT_EQ(rig.status().search_state(), SearchState::done);
    EXPECT_FALSE(rig.status().root_best_move().move.is_null());
}

}  // namespace
}  // namespace korvane
