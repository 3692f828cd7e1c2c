/*
 * Checks pawn scoring and the table that stores its results. Square names become bitboards,
 * analyse_pawns turns a white and a black set into a PawnEntry under the default weights, and the
 * tests compare its scores and square sets with fixed figures. The table tests get their entries
 * through probe, which takes a key beside the pawns, and watch its read counters. Those counters
 * build up across the probes of one test, so an expectation depends on the probes made before it.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "evaluation/pawn_hash_table.h"
#include "evaluation/pawn_structure.h"
#include "eval_test_support.h"

namespace korvane {
namespace {

// Sets one bit per named square. A name given twice still sets one bit, and an empty list gives 0.
Bitboard squares(std::initializer_list<const char*> names) {
    Bitboard b = 0;
    for (const char* n : names)
        b |= square_bb[test::sq(n)];
    return b;
}

// Scores are from White's side: a lone white pawn on e6 expects +80.132 in pawn_mg. Rows fill the
// fields by position, so reordering the doubles would swap expected values without a compile
// error.
struct PawnCase {
    const char* name;
    Bitboard white_pawns;
    Bitboard black_pawns;
    double pawn_mg;
    double pawn_eg;
    // Being passed is not enough to earn this: LoneE4 expects 0 although e4 is passed, while
    // ConnectedD5E5 expects 29.2108.
    double passer_bonus;
};

class PawnStructureTest : public testing::TestWithParam<PawnCase> {};

TEST_P(PawnStructureTest, ScoresMatchTheStructure) {
    const PawnCase& c = GetParam();
    const PawnEntry e = analyse_pawns(c.white_pawns, c.black_pawns, EvalParams::defaults());
    // Expected figures are given to three or more decimals.
    EXPECT_NEAR(e.pawn_mg, c.pawn_mg, 5e-4);
    EXPECT_NEAR(e.pawn_eg, c.pawn_eg, 5e-4);
    EXPECT_NEAR(e.passer_bonus, c.passer_bonus, 5e-6);
    // The mirrored structure scores the exact negation.
    const PawnEntry m = analyse_pawns(__builtin_bswap64(c.black_pawns),
                                      __builtin_bswap64(c.white_pawns), EvalParams::defaults());
    // Each rank fills one byte, so the byte swap flips the board top to bottom while the arguments
    // trade colours. The comparison has no tolerance, so both colours must give bit-equal results;
    // a zero score still passes because -0.0 equals 0.0.
    EXPECT_EQ(m.pawn_mg, -e.pawn_mg);
    EXPECT_EQ(m.pawn_eg, -e.pawn_eg);
    EXPECT_EQ(m.passer_bonus, -e.passer_bonus);
}

// The byte swap turns Rank7 into Rank2 and back, so the start position is its own mirror and only
// a score of zero can equal its negation.
const Bitboard StartWhite = Rank2;
const Bitboard StartBlack = Rank7;

// clang-format off
INSTANTIATE_TEST_SUITE_P(DefaultWeights, PawnStructureTest, testing::Values(
    PawnCase{"StartPosition", StartWhite, StartBlack, 0, 0, 0},
    PawnCase{"TwoIsolatedWhitePawns", squares({"a2", "c2", "e2", "f2", "g2"}),
             squares({"a7", "b7", "c7", "e7", "f7", "g7"}), -41.0292, -20.2669, 0},
    PawnCase{"LoneE4", squares({"e4"}), 0, 0.095, 13.0183, 0},
    PawnCase{"LoneE6", squares({"e6"}), 0, 80.132, 96.495, 0},
    PawnCase{"LoneE7", squares({"e7"}), 0, 170.407, 193.52, 0},
    PawnCase{"ConnectedD5E5", squares({"d5", "e5"}), 0, 90.076, 102.78495, 29.2108},
    PawnCase{"ProtectedE5", squares({"d4", "e5"}), 0, 55.66955, 69.14593, 5.63456},
    PawnCase{"BackwardE4", squares({"e4", "d5"}), squares({"f6", "g7"}), 40.24584, 45.69897, 5.63456}),
    test::CaseName());
// clang-format on

TEST(PawnStructureTest, LoneE4IsPassedWithItsFileBehindAndAWideSquare) {
    const PawnEntry e = analyse_pawns(squares({"e4"}), 0, EvalParams::defaults());
    EXPECT_EQ(e.passed_w, squares({"e4"}));
    EXPECT_EQ(e.behind_passed_w, squares({"e1", "e2", "e3"}));
    // The pawn on e4 is four steps from e8, and four files either side of e reach both board
    // edges, so the zone is every file from rank 4 up.
    EXPECT_EQ(e.square_zone_w, Rank4 | Rank5 | Rank6 | Rank7 | Rank8);
    // Without black pawns the black zone is the whole board, not an empty set.
    EXPECT_EQ(e.square_zone_b, ~Bitboard(0));
    EXPECT_EQ(e.unsupported_w, squares({"e4"}));
    EXPECT_EQ(e.no_pawn_files_w, ~FileE);
    EXPECT_EQ(e.no_pawn_files_b, ~Bitboard(0));
}

TEST(PawnStructureTest, DoubledIsolatedPairStaysPassedButDoubledRearPawnDoesNot) {
    const PawnEntry isolated_pair = analyse_pawns(squares({"e2", "e3"}), 0, EvalParams::defaults());
    EXPECT_EQ(isolated_pair.passed_w, squares({"e2", "e3"}));
    const PawnEntry supported_pair =
        analyse_pawns(squares({"e2", "e3", "d3"}), 0, EvalParams::defaults());
    // With d3 beside the pair, e2 drops out because e3 stands ahead of it on its own file. It then
    // appears only among the squares behind e3.
    EXPECT_EQ(supported_pair.passed_w, squares({"e3", "d3"}));
    EXPECT_EQ(supported_pair.behind_passed_w, squares({"e1", "e2", "d1", "d2"}));
}

TEST(PawnStructureTest, PawnsBesideAndAheadDecideSupportAndPassers) {
    // e4 has its only neighbour ahead of it (d5) and f6 blocks it; g7 has no white pawn in
    // front on files f to h and f6 is ahead of it, so it is passed but unsupported.
    const PawnEntry e =
        analyse_pawns(squares({"e4", "d5"}), squares({"f6", "g7"}), EvalParams::defaults());
    // No black pawn stands on files c to e, so d5 is passed. For Black, f6 is not, because e4 lies
    // ahead of it on the next file.
    EXPECT_EQ(e.passed_w, squares({"d5"}));
    EXPECT_EQ(e.passed_b, squares({"g7"}));
    EXPECT_EQ(e.unsupported_w, squares({"e4"}));
    EXPECT_EQ(e.unsupported_b, squares({"g7"}));
    // Behind means towards rank 8 for Black, which leaves just g8 for a pawn on g7.
    EXPECT_EQ(e.behind_passed_b, squares({"g8"}));
}

class PawnHashTableTest : public testing::Test {
protected:
    const EvalParams params = EvalParams::defaults();
    PawnHashTable table;
};

TEST_F(PawnHashTableTest, CountersFollowFirstRepeatedAndConflictingReads) {
    // The two keys differ in their high bits but share the low 14, value 5, so they compete for
    // one slot.
    const std::uint64_t key = 0x1234'0000'0000'0005ULL;
    const std::uint64_t same_slot = 0x9999'0000'0000'0005ULL;
    table.probe(key, squares({"e4"}), 0, params);
    EXPECT_EQ(table.first_reads(), 1u);
    EXPECT_EQ(table.total_reads(), 1u);

    table.probe(key, squares({"e4"}), 0, params);
    EXPECT_EQ(table.total_reads(), 1u) << "the current entry answers without a probe";

    const PawnEntry& other = table.probe(same_slot, squares({"d4"}), 0, params);
    EXPECT_EQ(other.passed_w, squares({"d4"}));
    EXPECT_EQ(table.conflicting_reads(), 1u);
    EXPECT_EQ(table.total_reads(), 2u);

    // The slot now holds the second configuration: the first one conflicts again.
    table.probe(key, squares({"e4"}), 0, params);
    EXPECT_EQ(table.conflicting_reads(), 2u);
    EXPECT_EQ(table.first_reads(), 1u);
    EXPECT_EQ(table.total_reads(), 3u);
}

TEST_F(PawnHashTableTest, StoredEntryIsFoundAfterAnotherSlotWasUsed) {
    table.probe(1, squares({"e4"}), 0, params);
    table.probe(2, squares({"d4"}), 0, params);
    // Key 2 is the current entry by now, so key 1 must come from its slot. That hit raises only
    // the total: 2 first reads + 1 hit = 3.
    const PawnEntry& again = table.probe(1, squares({"e4"}), 0, params);
    EXPECT_EQ(again.passed_w, squares({"e4"}));
    EXPECT_EQ(table.first_reads(), 2u);
    EXPECT_EQ(table.conflicting_reads(), 0u);
    EXPECT_EQ(table.total_reads(), 3u);
}

TEST_F(PawnHashTableTest, ClearEmptiesSlotsButKeepsCountersAndCurrentEntry) {
    table.probe(1, squares({"e4"}), 0, params);
    table.probe(2, squares({"d4"}), 0, params);
    table.clear();
    EXPECT_EQ(table.current().key, 2u);
    EXPECT_EQ(table.total_reads(), 2u);
    // Key 1 is asked for because key 2 would still be answered by the current entry. The emptied
    // slot counts as a first read again, 2 + 1 = 3.
    table.probe(1, squares({"e4"}), 0, params);
    EXPECT_EQ(table.first_reads(), 3u);
}

TEST_F(PawnHashTableTest, PawnlessKeyIsServedByTheEmptyEntry) {
    const PawnEntry& e = table.probe(0, 0, 0, params);
    EXPECT_EQ(e.pawn_mg, 0);
    EXPECT_EQ(e.no_pawn_files_w, 0u);
    EXPECT_EQ(e.no_pawn_files_b, 0u);
    EXPECT_EQ(table.total_reads(), 0u);
}

TEST_F(PawnHashTableTest, PawnlessPositionGetsTheEmptyEntryEvenWhenSlotZeroIsTaken) {
    // A configuration whose key has its low 14 bits zero shares the slot of key 0.
    table.probe(0x4000, squares({"e4"}), 0, params);
    // Makes another key current, so the next probe has to look at slot 0.
    table.probe(0x1234, squares({"d4"}), 0, params);
    // The read counts as a conflict with 0x4000, yet the answer is the empty entry. An analysed
    // board without black pawns would have every bit of no_pawn_files_b set, not 0.
    const PawnEntry& e = table.probe(0, 0, 0, params);
    EXPECT_EQ(e.no_pawn_files_w, 0u);
    EXPECT_EQ(e.no_pawn_files_b, 0u);
    EXPECT_EQ(e.square_zone_w, 0u);
    EXPECT_EQ(table.conflicting_reads(), 1u);
}

TEST_F(PawnHashTableTest, StatsLineShowsUsageAndCounters) {
    table.probe(1, squares({"e4"}), 0, params);
    table.probe(2, squares({"d4"}), 0, params);
    // Fourteen index bits give 16384 slots, and 2 / 16384 is 0.0122%. The text is compared whole,
    // double spaces and final newline included.
    EXPECT_EQ(table.stats(),
              "PawnHashTable::stats() usage: 0.0122%  first pht reads: 2    conflicting pht reads: "
              "0  total reads: 2\n");
}

}  // namespace
}  // namespace korvane
