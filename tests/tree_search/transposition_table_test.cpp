/*
 * Checks the transposition table from the bits of one entry up to operations on the whole table.
 * Entry words, mate score conversion and size rounding come first and need no stored entries. The
 * later tests store and probe, and look into clusters() where a probe alone could not show which
 * slot was written. Lending comes last: lend() takes clusters from the front of the table, and
 * reclaim() or a resize that replaces the memory ends it.
 */
#include "tree_search/transposition_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace korvane {
namespace {

// 6 MiB gives the smallest table: 65,536 clusters.
constexpr std::int64_t SmallMib = 6;
constexpr std::uint64_t SmallClusters = 65'536;

// A key that lands in `cluster` of the small table; `tag` tells keys of one cluster apart.
std::uint64_t key_in(std::uint64_t cluster, std::uint64_t tag) { return tag << 32 | cluster; }

using test::CaseName;

HashData word(Bound bound, int draft, std::uint8_t date, int score = 0) {
    return HashData::make(score, bound, draft, date, 0, quiet_position);
}

TEST(HashDataTest, FieldsLandInTheirDocumentedBits) {
    const HashData data = HashData::make(-2, Bound::lowerbound, 0x2A, 0x7F, 0xBEEF, 1);
    // Reading the word from the top: move 0xBEEF, score -2 as the 16-bit two's complement 0xFFFE,
    // draft 0x2A, date 0x7F, and bound and risk together in the low 16 bits, 0x4100.
    EXPECT_EQ(data.word, 0xBEEF'FFFE'2A7F'4100ULL);
    EXPECT_EQ(data.score(), -2);
    EXPECT_EQ(data.bound(), Bound::lowerbound);
    EXPECT_EQ(data.draft(), 0x2A);
    EXPECT_EQ(data.date(), 0x7F);
    EXPECT_EQ(data.move(), 0xBEEF);
    EXPECT_TRUE(data.is_risky());
}

TEST(HashDataTest, SettingOneFieldLeavesTheOthers) {
    // Move and date start with all their bits set, so a setter that cleared bits outside its own
    // field would show. The score goes from positive to negative, which also changes its sign bit.
    HashData data = HashData::make(29990, Bound::exact_value, 101, 255, 0xFFFF, 63);
    data.set_risk(0);
    data.set_score(-30000);
    EXPECT_EQ(data.risk(), 0);
    EXPECT_EQ(data.score(), -30000);
    EXPECT_EQ(data.bound(), Bound::exact_value);
    EXPECT_EQ(data.draft(), 101);
    EXPECT_EQ(data.date(), 255);
    EXPECT_EQ(data.move(), 0xFFFF);
}

TEST(MateScoreConversionTest, MateAtPlySixIsStoredRelativeToTheNodeAndReadBackAtPlyTwo) {
    // The score 29990 means mate 10 plies from the root. Seen from the node at ply 6 that is 4
    // plies away, so 29996 is stored. Read at ply 2, the same 4 plies put the mate 6 plies from
    // the root, which gives 29994.
    const int stored = score_to_table(30000 - 10, 6);
    EXPECT_EQ(stored, 30000 - 4);
    EXPECT_EQ(score_from_table(stored, 2), 30000 - 6);
}

TEST(MateScoreConversionTest, MatedScoresMoveTheOtherWay) {
    // For the side being mated the ply is subtracted on the way in and added on the way out:
    // -29990 at ply 6 becomes -29996, and at ply 2 it reads back as -29994.
    EXPECT_EQ(score_to_table(-30000 + 10, 6), -30000 + 4);
    EXPECT_EQ(score_from_table(-30000 + 4, 2), -30000 + 6);
}

TEST(MateScoreConversionTest, OnlyMagnitudesFrom29898AreAdjusted) {
    EXPECT_EQ(score_to_table(29897, 5), 29897);
    EXPECT_EQ(score_to_table(29898, 5), 29903);
    EXPECT_EQ(score_to_table(-29897, 5), -29897);
    EXPECT_EQ(score_to_table(-29898, 5), -29903);
    EXPECT_EQ(score_from_table(29897, 5), 29897);
    // The limit is applied to the score passed in, not to the result: -29898 is adjusted although
    // the -29893 that comes out has a magnitude below the limit.
    EXPECT_EQ(score_from_table(-29898, 5), -29893);
}

struct SizeCase {
    std::string name;
    std::int64_t mib;
    std::uint64_t clusters;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class ResizeRoundingTest : public testing::TestWithParam<SizeCase> {};

TEST_P(ResizeRoundingTest, GivesTheLargestPowerOfTwoClusterCountThatFits) {
    EXPECT_EQ(TranspositionTable::cluster_count_for(GetParam().mib), GetParam().clusters);
}

// A cluster is 64 bytes, so 100 MiB rounds down to 64 MiB, or 1,048,576 clusters. Requests below 4
// MiB, negative ones included, are raised to 65,536 clusters. INT64_MAX MiB does not fit a 64-bit
// byte count; it must come out as 2^54 clusters, which is 2^60 bytes, rather than wrap round to a
// small size.
INSTANTIATE_TEST_SUITE_P(Sizes,
                         ResizeRoundingTest,
                         testing::Values(SizeCase{"NegativeRequest", -5, 65'536},
                                         SizeCase{"Zero", 0, 65'536},
                                         SizeCase{"One", 1, 65'536},
                                         SizeCase{"Six", 6, 65'536},
                                         SizeCase{"Seven", 7, 65'536},
                                         SizeCase{"Eight", 8, 131'072},
                                         SizeCase{"Hundred", 100, 1'048'576},
                                         SizeCase{"Default128", 128, 2'097'152},
                                         SizeCase{"Maximum4096", 4096, 67'108'864},
                                         SizeCase{"Above4096", 5000, 67'108'864},
                                         SizeCase{"Absurd", INT64_MAX, std::uint64_t(1) << 54}),
                         CaseName{});

TEST(TranspositionTableSizeTest, FourGibibytesCannotBeAddressedByA32BitBuild) {
    const std::uint64_t clusters = TranspositionTable::cluster_count_for(4096);
    // 4096 MiB is 2^32 bytes, one more than UINT32_MAX, while half of it fits. The limit is an
    // argument, so a 64-bit build can check the 32-bit answer too.
    EXPECT_FALSE(TranspositionTable::is_addressable(clusters, UINT32_MAX));
    EXPECT_TRUE(TranspositionTable::is_addressable(clusters / 2, UINT32_MAX));
    EXPECT_TRUE(TranspositionTable::is_addressable(clusters, UINT64_MAX));
}

class TranspositionTableTest : public testing::Test {
protected:
    TranspositionTable table{SmallMib};
};

// Looks at every 997th cluster, which is 66 clusters in the smallest table. A failed ASSERT
// returns from this helper alone; the calling test carries on.
void expect_every_sampled_entry_empty(const TranspositionTable& table) {
    for (std::uint64_t c = 0; c < table.cluster_count(); c += 997) {
        for (const HashEntry& e : table.clusters()[c].slots) {
            ASSERT_EQ(e.check, 0u) << "cluster " << c;
            ASSERT_EQ(e.data.word, 0u) << "cluster " << c;
        }
    }
}

TEST_F(TranspositionTableTest, StartsZeroedAndAligned) {
    ASSERT_EQ(table.cluster_count(), SmallClusters);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.clusters()) % 64, 0u);
    expect_every_sampled_entry_empty(table);
    table.make_resident();
    expect_every_sampled_entry_empty(table);
}

TEST_F(TranspositionTableTest, ProbeFindsWhatWasStoredAndNothingElse) {
    const std::uint64_t key = 0x463B96181691FC9CULL;
    const HashData data = HashData::make(-57, Bound::exact_value, 9, 3, 0x1234, 0);
    table.store(key, data, 3);
    ASSERT_TRUE(table.probe(key).has_value());
    EXPECT_EQ(*table.probe(key), data);
    // Bit 40 lies above the cluster number, so this key lands in the same cluster as the stored
    // one and has to be rejected by comparing keys.
    EXPECT_FALSE(table.probe(key ^ (std::uint64_t(1) << 40)).has_value());
}

// A fresh table skips the work of clearing; the skip must never survive a store.
TEST_F(TranspositionTableTest, ClearEmptiesTheTableWhateverCameBefore) {
    const std::uint64_t key = 0x463B96181691FC9CULL;
    const HashData data = HashData::make(12, Bound::lowerbound, 4, 1, 0x0421, 0);
    // The first clear meets an untouched table and may skip its work. Each round's store must
    // cancel that skip, also when an earlier round has already cleared the table.
    table.clear();
    for (int round = 0; round < 3; ++round) {
        table.store(key, data, 1);
        ASSERT_TRUE(table.probe(key).has_value()) << "round " << round;
        table.clear();
        EXPECT_FALSE(table.probe(key).has_value()) << "round " << round;
    }
}

TEST_F(TranspositionTableTest, ClusterZeroIsNeverStoredNorProbed) {
    const std::uint64_t key = key_in(0, 7);
    table.store(key, word(Bound::exact_value, 5, 1), 1);
    EXPECT_FALSE(table.probe(key).has_value());
    EXPECT_EQ(table.clusters()[0].slots[0].check, 0u);
}

// Each case fills the four slots of one cluster, stores a new key and names the slot it must
// land in.
struct SlotCase {
    std::string name;
    HashData slots[4];
    int expected_slot;
    // When set, the new key is the one already held by expected_slot, so the same-key rule is
    // tested; otherwise the key's tag is 99, which no slot holds.
    bool new_key_matches_slot = false;
};

constexpr std::uint8_t Today = 7;
constexpr std::uint8_t Yesterday = 6;

void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

class SlotChoiceTest : public testing::TestWithParam<SlotCase> {};

TEST_P(SlotChoiceTest, ReplacesTheExpectedSlot) {
    const SlotCase& c = GetParam();
    TranspositionTable table(SmallMib);
    const std::uint64_t cluster = 1234;
    // Current-dated placeholders fill the empty slots in order; storing under the same key
    // then puts each fixture word in its slot whatever its date.
    for (int s = 0; s < 4; ++s)
        table.store(key_in(cluster, 10 + s), word(Bound::upperbound, 1, Today), Today);
    for (int s = 0; s < 4; ++s)
        table.store(key_in(cluster, 10 + s), c.slots[s], Today);
    for (int s = 0; s < 4; ++s) {
        ASSERT_EQ(table.clusters()[cluster].slots[s].key(), key_in(cluster, 10 + s)) << s;
        ASSERT_EQ(table.clusters()[cluster].slots[s].data, c.slots[s]) << s;
    }

    const std::uint64_t new_key =
        c.new_key_matches_slot ? key_in(cluster, 10 + c.expected_slot) : key_in(cluster, 99);
    // The score of 42 sets this word apart from the fixture words, whose score is 0. Its draft of
    // 1 is no bar: in the same-key case it replaces an exact entry of draft 30.
    const HashData fresh = word(Bound::lowerbound, 1, Today, 42);
    table.store(new_key, fresh, Today);

    for (int s = 0; s < 4; ++s) {
        const HashEntry& e = table.clusters()[cluster].slots[s];
        if (s == c.expected_slot) {
            EXPECT_EQ(e.key(), new_key);
            EXPECT_EQ(e.data, fresh);
        } else {
            EXPECT_EQ(e.key(), key_in(cluster, 10 + s)) << "slot " << s << " was overwritten";
        }
    }
}

const HashData ExactDeep = word(Bound::exact_value, 20, Today);
// The cases fix the order of choice: a slot with the same key, then the first slot from another
// search, even at draft 40, then the shallowest current entry that is not exact. On equal drafts
// the earlier slot is kept, so drafts 9, 3, 3, 5 give slot 1. Exact entries are passed over: 9,
// exact 1, 8, 9 gives slot 2. Slot 0 is the fallback when no other slot qualifies, but if it is
// exact itself, it yields even to a non-exact entry of draft 101.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    SlotChoiceTest,
    testing::Values(
        SlotCase{"SameKeyWinsOverOldSlots",
                 {word(Bound::upperbound, 3, Yesterday), word(Bound::upperbound, 3, Yesterday),
                  word(Bound::exact_value, 30, Today), word(Bound::upperbound, 3, Yesterday)},
                 2,
                 true},
        SlotCase{"FirstSlotOfAnotherSearchGoes",
                 {word(Bound::upperbound, 1, Today), word(Bound::upperbound, 40, Yesterday),
                  word(Bound::upperbound, 1, Yesterday), word(Bound::upperbound, 1, Today)},
                 1},
        SlotCase{"ShallowestNonExactGoes",
                 {word(Bound::upperbound, 9, Today), word(Bound::lowerbound, 4, Today),
                  word(Bound::upperbound, 2, Today), word(Bound::upperbound, 6, Today)},
                 2},
        SlotCase{"EqualDraftsKeepTheEarlierSlotAsCandidate",
                 {word(Bound::upperbound, 9, Today), word(Bound::lowerbound, 3, Today),
                  word(Bound::upperbound, 3, Today), word(Bound::upperbound, 5, Today)},
                 1},
        SlotCase{"ShallowExactEntryIsNotTaken",
                 {word(Bound::upperbound, 9, Today), word(Bound::exact_value, 1, Today),
                  word(Bound::upperbound, 8, Today), word(Bound::upperbound, 9, Today)},
                 2},
        SlotCase{"SlotZeroStaysWhenNothingIsShallower",
                 {word(Bound::upperbound, 4, Today), word(Bound::upperbound, 4, Today),
                  word(Bound::exact_value, 1, Today), word(Bound::upperbound, 7, Today)},
                 0},
        SlotCase{"AllExactOverwritesSlotZero", {ExactDeep, ExactDeep, ExactDeep, ExactDeep}, 0},
        SlotCase{"ExactSlotZeroYieldsToAnyNonExactBelowProtection",
                 {word(Bound::exact_value, 3, Today), word(Bound::exact_value, 2, Today),
                  word(Bound::lowerbound, 101, Today), ExactDeep},
                 2},
        SlotCase{"VeryDeepSlotZeroIsProtectedLikeAnExactOne",
                 {word(Bound::upperbound, 120, Today), word(Bound::exact_value, 2, Today),
                  word(Bound::exact_value, 2, Today), word(Bound::lowerbound, 101, Today)},
                 3}),
    CaseName{});

TEST_F(TranspositionTableTest, EntriesOfTheSearch256DatesAgoCountAsCurrentAgain) {
    const std::uint64_t cluster = 77;
    std::uint8_t date = 200;
    // Slot 3 has the lowest draft, 1, but is exact and so protected, which leaves slot 2 with
    // draft 2 as the shallowest candidate.
    const HashData old_words[4] = {
        word(Bound::exact_value, 9, date), word(Bound::upperbound, 5, date),
        word(Bound::upperbound, 2, date), word(Bound::exact_value, 1, date)};
    for (int s = 0; s < 4; ++s)
        table.store(key_in(cluster, s + 1), old_words[s], date);
    // The date is 8 bits wide, so 256 increments bring it back to 200.
    for (int search = 0; search < 256; ++search)
        ++date;
    ASSERT_EQ(date, 200);
    EXPECT_EQ(table.hashfull(date), 1);  // 4 current entries / 4
    // As current entries they are replaced by draft (slot 2), not by age (slot 0).
    table.store(key_in(cluster, 9), word(Bound::upperbound, 1, date), date);
    EXPECT_EQ(table.clusters()[cluster].slots[2].key(), key_in(cluster, 9));
    EXPECT_EQ(table.clusters()[cluster].slots[0].key(), key_in(cluster, 1));
}

TEST_F(TranspositionTableTest, EmptyTableReportsHashfullZero) {
    // The date field of a zeroed slot reads 0, so asking for date 0 must not count empty slots as
    // current entries.
    EXPECT_EQ(table.hashfull(0), 0);
    EXPECT_EQ(table.hashfull(1), 0);
}

TEST_F(TranspositionTableTest, SampledClustersFullOfCurrentEntriesReportThousand) {
    for (std::uint64_t c = 1; c <= 1000; ++c) {
        for (std::uint64_t tag = 1; tag <= 4; ++tag)
            table.store(key_in(c, tag), word(Bound::upperbound, 2, 5), 5);
    }
    EXPECT_EQ(table.hashfull(5), 1000);
    EXPECT_EQ(table.hashfull(6), 0);
}

TEST_F(TranspositionTableTest, HashfullCountsOnlyCurrentEntriesAndDropsTheRemainder) {
    for (std::uint64_t c = 1; c <= 10; ++c)
        table.store(key_in(c, 1), word(Bound::upperbound, 2, 9), 9);
    table.store(key_in(11, 1), word(Bound::upperbound, 2, 8), 9);
    EXPECT_EQ(table.hashfull(9), 2);  // 10 entries / 4
}

TEST_F(TranspositionTableTest, ResizeToTheSameClusterCountKeepsEntries) {
    const std::uint64_t key = key_in(500, 3);
    table.store(key, word(Bound::exact_value, 4, 1), 1);
    EXPECT_TRUE(table.resize(1));  // rounds to the same 4 MiB
    EXPECT_TRUE(table.probe(key).has_value());
}

TEST_F(TranspositionTableTest, ResizeToAnotherClusterCountDiscardsEntries) {
    const std::uint64_t key = key_in(500, 3);
    table.store(key, word(Bound::exact_value, 4, 1), 1);
    ASSERT_TRUE(table.resize(8));
    EXPECT_EQ(table.cluster_count(), 131'072u);
    EXPECT_FALSE(table.probe(key).has_value());
    expect_every_sampled_entry_empty(table);
    // Going back to the first size must give zeroed memory as well, not the entries held before
    // the first resize.
    ASSERT_TRUE(table.resize(SmallMib));
    EXPECT_FALSE(table.probe(key).has_value());
    expect_every_sampled_entry_empty(table);
}

TEST_F(TranspositionTableTest, SizeThatCannotBeAllocatedKeepsTheOldTableAndItsEntries) {
// On Linux the table is mapped from the system directly, which the address sanitizer lets
// fail; elsewhere it comes from the C library's allocator, which the sanitizer replaces.
#if defined(__SANITIZE_ADDRESS__) && !defined(__linux__)
    GTEST_SKIP() << "the address sanitizer aborts on impossible allocations";
#else
    const std::uint64_t key = key_in(500, 3);
    table.store(key, word(Bound::exact_value, 4, 1), 1);
    // 2^40 MiB cannot be had on any machine; on a 32-bit build it cannot even be addressed.
    EXPECT_FALSE(table.resize(std::int64_t(1) << 40));
    // A failed resize reports false and leaves the cluster count and the entries as they were, so
    // a caller can go on with the old table.
    EXPECT_EQ(table.cluster_count(), SmallClusters);
    EXPECT_TRUE(table.probe(key).has_value());
    if (!TranspositionTable::is_addressable(TranspositionTable::cluster_count_for(4096))) {
        EXPECT_FALSE(table.resize(4096));
    }
#endif
}

TEST(TranspositionTableLendingTest, SmallestTableCannotSpareTheEndgameStorage) {
    TranspositionTable table(SmallMib);
    // A refusal is a null pointer with no clusters reserved, so a borrower has to check the result
    // before writing.
    EXPECT_EQ(table.lend(), nullptr);
    EXPECT_EQ(table.reserved_clusters(), 0u);
}

class LentTableTest : public testing::Test {
protected:
    TranspositionTable table{8};
};

TEST_F(LentTableTest, LentClustersAreNeverProbedStoredOrCleared) {
    std::byte* storage = table.lend();
    ASSERT_NE(storage, nullptr);
    // The loan is the front of the table's own memory, not a separate block, which is why search
    // and borrower must keep apart by cluster number.
    EXPECT_EQ(static_cast<const void*>(storage), static_cast<const void*>(table.clusters()));
    ASSERT_EQ(table.reserved_clusters(), TranspositionTable::LentClusters);

    // The borrower writes its bytes; they must look like no entry and survive a clear.
    const std::uint64_t lent_cluster = 4000;
    std::byte* cluster_bytes = storage + lent_cluster * sizeof(HashCluster);
    for (std::size_t b = 0; b < sizeof(HashCluster); ++b)
        cluster_bytes[b] = std::byte(0x5A);
    const HashEntry& lent_slot = table.clusters()[lent_cluster].slots[0];
    EXPECT_FALSE(table.probe(lent_slot.check).has_value());

    // Usable clusters start above the reserved count: LentClusters itself is refused too, just as
    // cluster 0 is when nothing is lent. The three values cover the first cluster after 0, one
    // further inside and this upper edge.
    for (std::uint64_t c : {std::uint64_t(1), lent_cluster, TranspositionTable::LentClusters}) {
        const std::uint64_t key = key_in(c, 1);
        table.store(key, word(Bound::exact_value, 3, 1), 1);
        EXPECT_FALSE(table.probe(key).has_value()) << c;
    }
    EXPECT_EQ(lent_slot.check, 0x5A5A5A5A5A5A5A5AULL);

    const std::uint64_t first_usable = key_in(TranspositionTable::LentClusters + 1, 1);
    table.store(first_usable, word(Bound::exact_value, 3, 1), 1);
    EXPECT_TRUE(table.probe(first_usable).has_value());

    table.clear();
    EXPECT_EQ(std::to_integer<int>(cluster_bytes[63]), 0x5A);
    EXPECT_FALSE(table.probe(first_usable).has_value());
}

TEST_F(LentTableTest, HashfullSamplesOnlyClustersTheSearchUses) {
    ASSERT_NE(table.lend(), nullptr);
    for (std::uint64_t c = 1; c <= 100; ++c)
        table.store(key_in(TranspositionTable::LentClusters + c, 1), word(Bound::upperbound, 2, 4),
                    4);
    // The sample starts behind the lent clusters, so the 100 current entries there count as 100 /
    // 4 = 25.
    EXPECT_EQ(table.hashfull(4), 25);
}

TEST_F(LentTableTest, ReclaimHandsTheClustersBackWithoutClearing) {
    std::byte* storage = table.lend();
    ASSERT_NE(storage, nullptr);
    storage[sizeof(HashCluster) * 10] = std::byte(1);
    table.reclaim();
    EXPECT_EQ(table.reserved_clusters(), 0u);
    // The borrower's byte is still there, so cluster 10 goes back to the search with leftover
    // bytes in it and must take a new entry all the same.
    EXPECT_EQ(std::to_integer<int>(storage[sizeof(HashCluster) * 10]), 1);
    const std::uint64_t key = key_in(10, 1);
    table.store(key, word(Bound::exact_value, 3, 1), 1);
    EXPECT_TRUE(table.probe(key).has_value());
}

// The table is made resident when the engine is told to get ready, which may come after a
// search has written entries and filled lent clusters: none of it may be lost.
TEST_F(LentTableTest, MakingResidentKeepsEntriesAndLentBytes) {
    std::byte* storage = table.lend();
    ASSERT_NE(storage, nullptr);
    const std::size_t lent_bytes =
        std::size_t(TranspositionTable::LentClusters) * sizeof(HashCluster);
    // Steps of 1,000 bytes put several marks in each 4 KiB of the loan, so a page replaced or
    // zeroed later would show.
    for (std::size_t b = 0; b < lent_bytes; b += 1000)
        storage[b] = std::byte(0xA5);
    const std::uint64_t last_cluster = table.cluster_count() - 1;
    const std::uint64_t keys[] = {key_in(TranspositionTable::LentClusters + 1, 1),
                                  key_in(last_cluster, 2), key_in(last_cluster, 3)};
    for (const std::uint64_t key : keys)
        table.store(key, word(Bound::exact_value, 6, 2), 2);

    table.make_resident();
    table.make_resident();

    for (std::size_t b = 0; b < lent_bytes; b += 1000)
        ASSERT_EQ(std::to_integer<int>(storage[b]), 0xA5) << "lent byte " << b;
    for (const std::uint64_t key : keys) {
        ASSERT_TRUE(table.probe(key).has_value()) << key;
        EXPECT_EQ(*table.probe(key), word(Bound::exact_value, 6, 2));
    }
}

TEST_F(LentTableTest, ResizeThatReplacesTheMemoryEndsTheLending) {
    ASSERT_NE(table.lend(), nullptr);
    const std::uint32_t generation = table.generation();
    // Asking for the same size keeps the memory, so the borrower's pointer stays good and the
    // generation is unchanged. At 16 MiB the memory is replaced; the new generation tells a
    // borrower that its pointer is no longer valid, and the reserve drops to 0.
    ASSERT_TRUE(table.resize(8));
    EXPECT_EQ(table.generation(), generation);
    EXPECT_EQ(table.reserved_clusters(), TranspositionTable::LentClusters);
    ASSERT_TRUE(table.resize(16));
    EXPECT_NE(table.generation(), generation);
    EXPECT_EQ(table.reserved_clusters(), 0u);
}

}  // namespace
}  // namespace korvane
