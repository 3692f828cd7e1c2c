// How option values are read: names, check and spin values, the MultiPV clamp and the
// strength table of UCI_Elo.

#include "protocol/option_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "tests/support/case_name.h"

namespace korvane {
namespace {

// These tests check how the text and numbers of options become settings: names are compared, check
// and spin words are parsed, and numbers are clamped or turned into a StrengthLimit. The spin and
// Elo checks run from tables in which each row becomes its own named test. Both tables use the
// 64-bit extremes, because values arrive as std::int64_t and must be narrowed without surprises.
// strength_for_elo also takes the limit in force so far, so its result can depend on earlier
// calls.
TEST(OptionNameTest, NamesMatchWithoutRegardToCaseOnly) {
    EXPECT_TRUE(same_option_name("Hash", "Hash"));
    EXPECT_TRUE(same_option_name("hash", "HASH"));
    EXPECT_TRUE(same_option_name("uci_chess960", "UCI_Chess960"));
    EXPECT_FALSE(same_option_name("Hash", "Hash "));
    // A comparison over the shorter length alone would accept this prefix, and the empty name
    // below as well.
    EXPECT_FALSE(same_option_name("Hash", "Has"));
    EXPECT_FALSE(same_option_name("", "Hash"));
    EXPECT_TRUE(same_option_name("", ""));
}

TEST(CheckValueTest, OnlyTheExactWordTrueMeansOn) {
    EXPECT_TRUE(read_check_value("true"));
    // Unlike option names, the value is case-sensitive and blanks count, so "True" and "true "
    // both mean off.
    for (const char* word : {"True", "TRUE", "1", "yes", "on", "", "true ", "false"})
        EXPECT_FALSE(read_check_value(word)) << word;
}

struct SpinCase {
    // CaseName turns this into the GoogleTest case name, so it must be unique within the table and
    // hold only letters, digits and underscores.
    const char* name;
    const char* word;
    std::int64_t expected;
};

// GoogleTest finds this overload through the namespace of SpinCase and prints the name in failures
// instead of the raw bytes.
void PrintTo(const SpinCase& spin_case, std::ostream* out) { *out << spin_case.name; }

class SpinValueTest : public testing::TestWithParam<SpinCase> {};

// Reading stops at the first character that does not fit, so "12abc" gives 12 and "3.9" gives 3;
// with no digits to read, as in "--5", the result is 0. Numbers outside the 64-bit range stick at
// the nearer end instead of wrapping.
TEST_P(SpinValueTest, ReadsTheLeadingNumberOrZero) {
    EXPECT_EQ(read_spin_value(GetParam().word), GetParam().expected);
}

constexpr std::int64_t Largest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t Smallest = std::numeric_limits<std::int64_t>::min();

// clang-format off
const SpinCase SpinCases[] = {
    {"plain", "64", 64},
    {"negative", "-5", -5},
    {"plus_sign", "+7", 7},
    {"zero", "0", 0},
    {"leading_zeros", "0012", 12},
    {"digits_then_letters", "12abc", 12},
    {"letters", "abc", 0},
    {"empty", "", 0},
    {"sign_alone", "-", 0},
    {"two_signs", "--5", 0},
    {"decimal_point", "3.9", 3},
    {"largest", "9223372036854775807", Largest},
    {"one_above_largest", "9223372036854775808", Largest},
    {"far_above_largest", "123456789012345678901234567890", Largest},
    {"smallest", "-9223372036854775808", Smallest},
    {"below_smallest", "-99999999999999999999", Smallest},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, SpinValueTest, testing::ValuesIn(SpinCases), test::CaseName());

TEST(MultiPvClampTest, KeepsOneToFiftyAndClampsTheRestAsUnsigned) {
    EXPECT_EQ(clamp_multipv(0), 1);
    EXPECT_EQ(clamp_multipv(1), 1);
    EXPECT_EQ(clamp_multipv(3), 3);
    EXPECT_EQ(clamp_multipv(50), 50);
    EXPECT_EQ(clamp_multipv(51), 50);
    EXPECT_EQ(clamp_multipv(100), 50);
    // The low 8 bits of 256 are zero, so a value narrowed to a byte would wrongly come out as 1.
    EXPECT_EQ(clamp_multipv(256), 50);
    // Negative values are huge as unsigned numbers.
    EXPECT_EQ(clamp_multipv(-1), 50);
    // Only the low 32 bits count: 2^32 reads as 0, 2^32 + 2 as 2.
    EXPECT_EQ(clamp_multipv(std::int64_t(1) << 32), 1);
    // The cut to 32 bits has to come before the clamp; clamping the full 64-bit value would give
    // 50 here.
    EXPECT_EQ(clamp_multipv((std::int64_t(1) << 32) + 2), 2);
}

// The noise column follows 2100 - elo held within 0 to 600: 1599 gives 501, 1499 is held at 600
// and 2199 at 0. Depth instead moves in steps, so the rows sit on the first and last rating of
// each band.
struct EloCase {
    std::int64_t elo;
    int depth;
    int noise;
};

void PrintTo(const EloCase& elo_case, std::ostream* out) { *out << "Elo " << elo_case.elo; }

class EloTableTest : public testing::TestWithParam<EloCase> {};

// The current limit has a depth nothing in the table gives, so that a case that keeps it
// shows it.
constexpr StrengthLimit Current{.on = true, .elo = 1234, .depth = 77, .noise = 33};

// From 2600 up the expected depth is the 77 of Current, which shows that the top band passes the
// old cap through. Noise is replaced in every band, so the 33 never shows.
TEST_P(EloTableTest, GivesTheDepthCapAndNoiseOfItsBand) {
    const StrengthLimit limit = strength_for_elo(GetParam().elo, Current);
    EXPECT_EQ(limit.depth, GetParam().depth);
    EXPECT_EQ(limit.noise, GetParam().noise);
    EXPECT_TRUE(limit.on);
}

// clang-format off
const EloCase EloCases[] = {
    {Smallest, 1, 600}, {-1, 1, 600}, {0, 1, 600}, {1499, 1, 600},
    {1500, 1, 600}, {1550, 1, 550}, {1599, 1, 501},
    {1600, 2, 500}, {1699, 2, 401},
    {1700, 3, 400}, {1799, 3, 301},
    {1800, 6, 300}, {1899, 6, 201},
    {1900, 8, 200}, {1999, 8, 101},
    {2000, 10, 100}, {2099, 10, 1},
    {2100, 12, 0}, {2199, 12, 0},
    {2200, 14, 0}, {2399, 14, 0},
    {2400, 16, 0}, {2599, 16, 0},
    {2600, 77, 0}, {3000, 77, 0}, {Largest, 77, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Bands,
                         EloTableTest,
                         testing::ValuesIn(EloCases),
                         [](const testing::TestParamInfo<EloCase>& case_info) {
                             // A minus sign is not allowed in a GoogleTest case name, so -1
                             // becomes "minus_1".
                             const std::int64_t elo = case_info.param.elo;
                             // Unsigned negation, which the smallest value survives.
                             const std::uint64_t size =
                                 elo < 0 ? 0 - std::uint64_t(elo) : std::uint64_t(elo);
                             return (elo < 0 ? "minus_" : "") + std::to_string(size);
                         });

TEST(EloTableTest, TopOfTheScaleAfterALowRatingKeepsTheLowDepthCap) {
    const StrengthLimit low = strength_for_elo(1550, {});
    // The first call left depth 1 and noise 550; passing that result in keeps the depth and clears
    // only the noise.
    const StrengthLimit top = strength_for_elo(2600, low);
    EXPECT_EQ(top.depth, 1);
    EXPECT_EQ(top.noise, 0);
    EXPECT_FALSE(top.on);
}

// The rating is recorded as given, saturated at the ends of the int range.
TEST(EloTableTest, RecordsTheRatingSaturatedToAnInt) {
    const std::pair<std::int64_t, int> cases[] = {{1550, 1550},
                                                  {Smallest, std::numeric_limits<int>::min()},
                                                  {Largest, std::numeric_limits<int>::max()},
                                                  {-7, -7}};
    // Plain narrowing would keep the low 32 bits and record -1 for Largest and 0 for Smallest. The
    // -7 row shows that ordinary negative ratings are not raised to zero.
    for (const auto& [elo, recorded] : cases)
        EXPECT_EQ(strength_for_elo(elo, Current).elo, recorded) << elo;
}

}  // namespace
}  // namespace korvane
