#include "board/attack_tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "board/line_tables.h"
#include "tests/support/case_name.h"

namespace korvane {

// Found by GoogleTest through the argument's namespace, so a failing case names its slider
// instead of printing a raw byte.
void PrintTo(Slider slider, std::ostream* out) {
    *out << (slider == Slider::bishop ? "bishop" : "rook");
}

namespace {

// The tables are built once for the whole file; each test only reads them.
const AttackTables& tables() {
    static const AttackTables built;
    return built;
}

const LineTables& lines() {
    static const LineTables built;
    return built;
}

// A set from square names separated by blanks, "b1 a2".
Bitboard squares(const std::string& names) {
    std::istringstream stream(names);
    Bitboard set = 0;
    for (std::string name; stream >> name;)
        set |= square_bb[square_from_text(name)];
    return set;
}

// Reference written independently of the engine: step square by square along each ray on
// file and rank coordinates, stopping after the first occupied square.
Bitboard reference_attacks(Slider slider, Square s, Bitboard occupancy) {
    static constexpr int Steps[2][4][2] = {
        {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}},
        {{1, 0}, {-1, 0}, {0, 1}, {0, -1}},
    };
    Bitboard attacks = 0;
    for (const auto& step : Steps[int(slider)]) {
        for (int f = file_of(s) + step[0], r = rank_of(s) + step[1];
             f >= 0 && f < 8 && r >= 0 && r < 8; f += step[0], r += step[1]) {
            attacks |= Bitboard(1) << (8 * r + f);
            if (occupancy >> (8 * r + f) & 1)
                break;
        }
    }
    return attacks;
}

const MagicMoves::SquareTable& table_of(Slider slider, Square s) {
    return slider == Slider::bishop ? tables().magic.bishop_table(s) : tables().magic.rook_table(s);
}

Bitboard lookup(Slider slider, Square s, Bitboard occupancy) {
    return slider == Slider::bishop ? tables().bishop_attacks(s, occupancy)
                                    : tables().rook_attacks(s, occupancy);
}

class SliderTableTest : public testing::TestWithParam<Slider> {};

std::string slider_name(const testing::TestParamInfo<Slider>& info) {
    return info.param == Slider::bishop ? "Bishop" : "Rook";
}

INSTANTIATE_TEST_SUITE_P(BothSliders,
                         SliderTableTest,
                         testing::Values(Slider::bishop, Slider::rook),
                         slider_name);

// Strictly ascending means no set is stored twice, which the binary search relies on.
TEST_P(SliderTableTest, EverySquaresAttackSetsAreDistinctAndAscending) {
    for (Square s = 0; s < 64; ++s) {
        const MagicMoves::SquareTable& table = table_of(GetParam(), s);
        ASSERT_GT(table.attack_set_count, 0);
        ASSERT_LE(table.attack_set_count, 256);
        for (int i = 1; i < table.attack_set_count; ++i)
            EXPECT_LT(table.attack_sets[i - 1], table.attack_sets[i]) << square_name(s);
    }
}

TEST_P(SliderTableTest, EveryIndexByteSelectsAStoredSet) {
    for (Square s = 0; s < 64; ++s) {
        const MagicMoves::SquareTable& table = table_of(GetParam(), s);
        for (std::uint32_t i = 0; i < MagicMoves::index_count(table); ++i)
            ASSERT_LT(table.index_bytes[i], table.attack_set_count) << square_name(s);
    }
}

TEST_P(SliderTableTest, MaskIsTheRaysWithoutTheirLastSquare) {
    for (Square s = 0; s < 64; ++s) {
        const Bitboard rays = reference_attacks(GetParam(), s, 0);
        Bitboard expected = 0;
        // A blocker on a ray's last square hides nothing, so it cannot change the attacks.
        for (Bitboard rest = rays; rest != 0;) {
            const Square t = pop_lowest(rest);
            if (reference_attacks(GetParam(), s, square_bb[t]) != rays)
                expected |= square_bb[t];
        }
        EXPECT_EQ(table_of(GetParam(), s).mask, expected) << square_name(s);
    }
}

// Exhaustive: every occupancy that matters, so every written index is checked.
TEST_P(SliderTableTest, LookupMatchesRayWalkForEverySubsetOfEveryMask) {
    for (Square s = 0; s < 64; ++s) {
        const Bitboard mask = table_of(GetParam(), s).mask;
        Bitboard subset = 0;
        do {
            ASSERT_EQ(lookup(GetParam(), s, subset), reference_attacks(GetParam(), s, subset))
                << square_name(s) << " occupancy " << std::hex << subset;
            subset = (subset - mask) & mask;
        } while (subset != 0);
    }
}

// Full boards include the edge squares and the slider's own square, which the mask drops.
TEST_P(SliderTableTest, LookupMatchesRayWalkForRandomFullBoards) {
    std::mt19937_64 random(20240611);
    for (int round = 0; round < 4000; ++round) {
        const Bitboard a = random(), b = random(), c = random();
        const Bitboard boards[] = {a, a & b, a & b & c, a | b};
        for (const Bitboard occupancy : boards)
            for (Square s = 0; s < 64; ++s)
                ASSERT_EQ(lookup(GetParam(), s, occupancy),
                          reference_attacks(GetParam(), s, occupancy))
                    << square_name(s) << " occupancy " << std::hex << occupancy;
    }
}

TEST_P(SliderTableTest, EmptyBoardLookupIsTheSetAtIndexZeroAndTheLines) {
    const bool is_bishop = GetParam() == Slider::bishop;
    for (Square s = 0; s < 64; ++s) {
        const MagicMoves::SquareTable& table = table_of(GetParam(), s);
        EXPECT_EQ(table.attack_sets[table.index_bytes[0]], lookup(GetParam(), s, 0));
        EXPECT_EQ(lookup(GetParam(), s, 0),
                  is_bishop ? lines().bishop_lines[s] : lines().rook_lines[s]);
    }
}

// The index widths are part of the table layout: the mask width, plus one bit on bishop d4,
// rook e8 and rook f6.
TEST(MagicMovesTest, IndexBytesCount5760BishopAnd105472Rook) {
    std::uint32_t bishop_bytes = 0, rook_bytes = 0;
    for (Square s = 0; s < 64; ++s) {
        const auto& bishop = tables().magic.bishop_table(s);
        const auto& rook = tables().magic.rook_table(s);
        bishop_bytes += MagicMoves::index_count(bishop);
        rook_bytes += MagicMoves::index_count(rook);
        const int bishop_extra = s == square_from_text("d4") ? 1 : 0;
        const int rook_extra = s == square_from_text("e8") || s == square_from_text("f6") ? 1 : 0;
        EXPECT_EQ(64 - int(bishop.shift), pop_count(bishop.mask) + bishop_extra) << s;
        EXPECT_EQ(64 - int(rook.shift), pop_count(rook.mask) + rook_extra) << s;
    }
    EXPECT_EQ(bishop_bytes, 5760u);
    EXPECT_EQ(rook_bytes, 105472u);
}

TEST(MagicMovesTest, ExamplesOfEmptyAndBlockedBoards) {
    const Square a1 = square_from_text("a1"), d4 = square_from_text("d4");
    EXPECT_EQ(tables().rook_attacks(a1, 0), (FileA | Rank1) & ~square_bb[a1]);
    EXPECT_EQ(pop_count(tables().bishop_attacks(d4, 0)), 13);
    // The first blocker is attacked whatever its colour; nothing behind it is.
    EXPECT_EQ(tables().rook_attacks(a1, squares("b1 a2 c1 a3")), squares("b1 a2"));
    EXPECT_EQ(tables().queen_attacks(d4, ~Bitboard(0)), squares("c3 d3 e3 c4 e4 c5 d5 e5"));
}

TEST(MagicMovesTest, CopyKeepsItsOwnTablesAfterTheOriginalIsGone) {
    auto original = std::make_unique<MagicMoves>();
    const MagicMoves copy(*original);
    MagicMoves assigned;
    assigned = *original;
    EXPECT_NE(copy.rook_table(0).index_bytes, original->rook_table(0).index_bytes);
    EXPECT_NE(assigned.bishop_table(0).attack_sets, original->bishop_table(0).attack_sets);
    original.reset();
    std::mt19937_64 random(7);
    for (int round = 0; round < 200; ++round) {
        const Bitboard occupancy = random() & random();
        for (Square s = 0; s < 64; ++s) {
            ASSERT_EQ(copy.queen_attacks(s, occupancy), tables().queen_attacks(s, occupancy));
            ASSERT_EQ(assigned.queen_attacks(s, occupancy), tables().queen_attacks(s, occupancy));
        }
    }
}

// --- Leapers ----------------------------------------------------------------------------

// Reference by distance: a knight moves 1 and 2 squares on the two axes, a king at most 1.
Bitboard reference_leaper(Square s, bool knight) {
    Bitboard attacks = 0;
    for (Square t = 0; t < 64; ++t) {
        const int df = std::abs(file_of(t) - file_of(s));
        const int dr = std::abs(rank_of(t) - rank_of(s));
        const bool hit =
            knight ? (df == 1 && dr == 2) || (df == 2 && dr == 1) : t != s && df <= 1 && dr <= 1;
        if (hit)
            attacks |= square_bb[t];
    }
    return attacks;
}

TEST(LeaperAttacksTest, EverySquareMatchesTheDistanceDefinition) {
    for (Square s = 0; s < 64; ++s) {
        EXPECT_EQ(tables().knight_attacks(s), reference_leaper(s, true)) << square_name(s);
        EXPECT_EQ(tables().king_attacks(s), reference_leaper(s, false)) << square_name(s);
    }
}

TEST(LeaperAttacksTest, CornerExamples) {
    EXPECT_EQ(tables().knight_attacks(square_from_text("a1")), squares("b3 c2"));
    EXPECT_EQ(tables().king_attacks(square_from_text("h8")), squares("g8 g7 h7"));
    EXPECT_EQ(tables().knight_attacks(square_from_text("h8")), squares("g6 f7"));
}

// --- Line tables ------------------------------------------------------------------------

struct BetweenCase {
    const char* name;
    const char* a;
    const char* b;
    const char* between;
};

class BetweenTest : public testing::TestWithParam<BetweenCase> {};

TEST_P(BetweenTest, HoldsTheSquaresStrictlyBetweenInBothOrders) {
    const BetweenCase& c = GetParam();
    const Square a = square_from_text(c.a), b = square_from_text(c.b);
    const Bitboard expected = squares(c.between);
    EXPECT_EQ(lines().between[a][b], expected);
    EXPECT_EQ(lines().between[b][a], expected);
    EXPECT_EQ(lines().line_segment[a][b], expected | square_bb[a] | square_bb[b]);
}

const BetweenCase BetweenCases[] = {
    {"LongDiagonal", "a1", "h8", "b2 c3 d4 e5 f6 g7"},
    {"AntiDiagonal", "h1", "a8", "g2 f3 e4 d5 c6 b7"},
    {"File", "e1", "e8", "e2 e3 e4 e5 e6 e7"},
    {"Rank", "a4", "d4", "b4 c4"},
    {"KnightApartIsUnaligned", "a1", "b3", ""},
    {"FarUnaligned", "a1", "h7", ""},
    {"Neighbours", "e4", "e5", ""},
    {"DiagonalNeighbours", "e4", "f5", ""},
    {"SameSquare", "e4", "e4", ""},
};

INSTANTIATE_TEST_SUITE_P(Pairs, BetweenTest, testing::ValuesIn(BetweenCases), test::CaseName());

// When a slider on a reaches b, the squares both a and b attack, each blocked by the other,
// are exactly those between them (their other rays are parallel or meet only at a or b).
TEST(LineTablesTest, BetweenAgreesWithSliderAttacksForEveryPair) {
    for (Square a = 0; a < 64; ++a)
        for (Square b = 0; b < 64; ++b) {
            Bitboard expected = 0;
            for (const Slider slider : {Slider::bishop, Slider::rook}) {
                const Bitboard from_a = reference_attacks(slider, a, square_bb[b]);
                const Bitboard from_b = reference_attacks(slider, b, square_bb[a]);
                if (from_a & square_bb[b])
                    expected |= from_a & from_b;
            }
            ASSERT_EQ(lines().between[a][b], expected) << square_name(a) << square_name(b);
            ASSERT_EQ(lines().line_segment[a][b], expected | square_bb[a] | square_bb[b]);
        }
}

TEST(LineTablesTest, LinesAreTheEmptyBoardRaysAndQueenLinesTheirUnion) {
    for (Square s = 0; s < 64; ++s) {
        EXPECT_EQ(lines().rook_lines[s], reference_attacks(Slider::rook, s, 0));
        EXPECT_EQ(lines().bishop_lines[s], reference_attacks(Slider::bishop, s, 0));
        EXPECT_EQ(lines().queen_lines[s], lines().rook_lines[s] | lines().bishop_lines[s]);
    }
}

}  // namespace
}  // namespace korvane
