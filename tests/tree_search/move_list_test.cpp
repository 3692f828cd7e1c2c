#include "tree_search/move_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <utility>

namespace korvane {
namespace {

// Among equal keys the hand-out order is whatever the picker's swaps leave, and the search's
// node counts depend on it: the picker must swap exactly as a scan that swaps every new best
// entry to the front at once, across lists full of ties, and after a reset as well.
TEST(MoveListTest, PickerSwapsExactlyAsTheScanThatSwapsEachNewBest) {
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        const int count = 2 + int(rng() % 60);
        const int spread = 1 + int(rng() % 8);  // few distinct keys: many ties
        auto picker = std::make_unique<PlyMoveList>();
        picker->list.count = count;
        for (int i = 0; i < count; ++i) {
            picker->list.entries[i] = MoveEntry{Move(std::uint32_t(i + 1)), 0};
            picker->keys[i] = std::int64_t(rng() % unsigned(spread)) - 3;
        }
        auto reference = std::make_unique<PlyMoveList>(*picker);
        for (int pass = 0; pass < 2; ++pass) {
            picker->reset_picker();
            reference->reset_picker();
            for (int i = 0; i < count; ++i) {
                // The scan written out plainly.
                const int b = reference->next;
                std::int64_t best = reference->keys[b];
                for (int j = b + 1; j < count; ++j) {
                    const std::int64_t key = reference->keys[j];
                    if (key < best) {
                        std::swap(reference->list.entries[j], reference->list.entries[b]);
                        reference->keys[j] = best;
                        reference->keys[b] = key;
                        best = key;
                    }
                }
                ++reference->next;
                ASSERT_EQ(pick_next(*picker).move.word, reference->list.entries[b].move.word)
                    << "round " << round << " pass " << pass << " pick " << i;
            }
            EXPECT_TRUE(pick_next(*picker).move.is_null());
        }
    }
}

}  // namespace
}  // namespace korvane
