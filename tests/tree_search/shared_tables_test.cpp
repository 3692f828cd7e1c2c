/*
 * Builds the shared tables with their defaults and checks one value in the transposition table,
 * the size, plus its empty reserve, the time limits and the board's attacks.
 */
#include "tree_search/shared_tables.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvane {
namespace {

TEST(SharedTablesTest, DefaultHasA128MibTransposition) {
    const auto tables = std::make_unique<SharedTables>();
    EXPECT_EQ(tables->transposition.cluster_count(), 2'097'152u);
    EXPECT_EQ(tables->transposition.reserved_clusters(), 0u);
    EXPECT_EQ(tables->time.limits().movestogo, 999);
    EXPECT_EQ(tables->board.attacks.knight_attacks(0), square_bb[10] | square_bb[17]);
}

}  // namespace
}  // namespace korvane
