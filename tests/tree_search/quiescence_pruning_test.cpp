// Delta pruning in the quiescence search at its edge: a capture is dropped exactly when its
// victim's value is below alpha minus the stand-pat value minus 99, also when the search
// drops every capture of a node without generating any.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "tests/tree_search/search_test_support.h"

namespace korvane {
namespace {

using test::CaseName;
using test::SearchRig;

constexpr int DeltaMargin = 99;
constexpr int PawnValue = 100;
constexpr int KnightValue = 300;

// White's rook can take the lone black knight; Black has nothing else to lose.
constexpr const char* KnightAttacked = "4k3/8/8/3n4/8/8/3R4/4K3 w - - 0 1";
// The rook attacks the pawn on a5 but nothing attacks the knight on d5.
constexpr const char* OnlyPawnAttacked = "4k3/8/8/p2n4/8/8/8/R3K3 w - - 0 1";

struct DeltaCase {
    std::string name;
    std::string fen;
    int alpha_above_stand_pat;
    bool capture_searched;
};

void PrintTo(const DeltaCase& c, std::ostream* os) { *os << c.name; }

class DeltaPruningTest : public testing::TestWithParam<DeltaCase> {};

TEST_P(DeltaPruningTest, CaptureIsSearchedOnlyWhenItsVictimCanReachAlpha) {
    const DeltaCase& c = GetParam();
    SearchRig rig;
    rig.set_position(c.fen);
    const int stand_pat = int(std::lround(rig.analysis.evaluation().evaluate()));
    const int alpha = stand_pat + c.alpha_above_stand_pat;
    const std::uint64_t before = rig.status().node_count();
    const int v = rig.analysis.classic().quiescence(alpha, alpha + 1000, -1);
    EXPECT_EQ(rig.status().node_count() > before, c.capture_searched);
    if (!c.capture_searched) {
        EXPECT_EQ(v, alpha);
    }
    EXPECT_FALSE(rig.analysis.search_worker().ply_list(0).generated);
}

INSTANTIATE_TEST_SUITE_P(Thresholds,
                         DeltaPruningTest,
                         testing::Values(DeltaCase{"VictimJustReachesTheMargin", KnightAttacked,
                                                   KnightValue + DeltaMargin, true},
                                         DeltaCase{"VictimOneShortOfTheMargin", KnightAttacked,
                                                   KnightValue + DeltaMargin + 1, false},
                                         DeltaCase{"FarBelowAlpha", KnightAttacked, 2000, false},
                                         DeltaCase{"AttackedPawnJustReachesTheMargin",
                                                   OnlyPawnAttacked, PawnValue + DeltaMargin, true},
                                         DeltaCase{"UnattackedKnightCannotBeTaken",
                                                   OnlyPawnAttacked, PawnValue + DeltaMargin + 1,
                                                   false}),
                         CaseName());

}  // namespace
}  // namespace korvane
