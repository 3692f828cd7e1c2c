// Searches one multiplier per square and slider type for the attack tables and prints them as
// the two constant tables of board/magic_moves.cpp. The generator has a fixed seed, so a rerun
// prints the same constants.
//
// A multiplier is accepted when occupancies with different attack sets never share an index;
// occupancies with the same attack set may, which is what lets some squares use fewer index
// bits than a perfect hash would need. The index widths are part of the table layout: the mask
// width everywhere, except bishop d4, rook e8 and rook f6, which get one bit more.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "board/magic_moves.h"

namespace korvane {
namespace {

// splitmix64: small, fully specified, the same numbers on every platform.
class Random {
public:
    explicit Random(std::uint64_t seed) : state(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Multipliers with few set bits spread the mask bits into the top bits more often.
    std::uint64_t sparse() { return next() & next() & next(); }

private:
    std::uint64_t state;
};

constexpr std::uint64_t Seed = 0x4B6F7276616E6531ULL;

struct KnownPair {
    Slider slider;
    Square square;
    std::uint64_t magic;
};

// Pairs that have been published with the table layout; kept when they still pass.
constexpr KnownPair KnownPairs[] = {
    {Slider::bishop, 0, 0x014501040C040041ULL},
    {Slider::bishop, 7, 0x3006820180A01815ULL},
    {Slider::rook, 0, 0x108001228011C002ULL},
    {Slider::rook, 63, 0x82010000820C2145ULL},
};

int index_bits(Slider slider, Square s) {
    const int mask_bits = pop_count(relevant_mask(slider, s));
    const bool wider = slider == Slider::bishop ? s == 27 : (s == 60 || s == 45);
    return mask_bits + (wider ? 1 : 0);
}

struct Occupancies {
    std::vector<Bitboard> subsets;
    std::vector<Bitboard> attacks;
};

Occupancies occupancies_of(Slider slider, Square s) {
    Occupancies result;
    const Bitboard mask = relevant_mask(slider, s);
    Bitboard subset = 0;
    do {
        result.subsets.push_back(subset);
        result.attacks.push_back(walk_attacks(slider, s, subset));
        subset = (subset - mask) & mask;
    } while (subset != 0);
    return result;
}

// `seen` and `stamp` carry over between calls so that a failed attempt costs no clearing.
bool is_collision_free(const Occupancies& occupancies,
                       std::uint64_t magic,
                       int bits,
                       std::vector<Bitboard>& table,
                       std::vector<std::uint32_t>& seen,
                       std::uint32_t stamp) {
    const unsigned shift = unsigned(64 - bits);
    for (std::size_t i = 0; i < occupancies.subsets.size(); ++i) {
        const std::size_t index = std::size_t((occupancies.subsets[i] * magic) >> shift);
        if (seen[index] != stamp) {
            seen[index] = stamp;
            table[index] = occupancies.attacks[i];
        } else if (table[index] != occupancies.attacks[i]) {
            return false;
        }
    }
    return true;
}

std::uint64_t known_magic(Slider slider, Square s) {
    for (const KnownPair& pair : KnownPairs)
        if (pair.slider == slider && pair.square == s)
            return pair.magic;
    return 0;
}

std::uint64_t find_magic(Slider slider, Square s, Random& random) {
    const Occupancies occupancies = occupancies_of(slider, s);
    const Bitboard mask = relevant_mask(slider, s);
    const int bits = index_bits(slider, s);
    std::vector<Bitboard> table(std::size_t(1) << bits);
    std::vector<std::uint32_t> seen(table.size(), 0);
    std::uint32_t stamp = 1;

    const std::uint64_t known = known_magic(slider, s);
    if (known != 0 && is_collision_free(occupancies, known, bits, table, seen, stamp++))
        return known;
    for (;;) {
        const std::uint64_t candidate = random.sparse();
        // Too few bits in the top byte rarely separates anything; skip the full test.
        if (pop_count((mask * candidate) & 0xFF00000000000000ULL) < 6)
            continue;
        if (is_collision_free(occupancies, candidate, bits, table, seen, stamp++))
            return candidate;
    }
}

// Two squares per line, named in a trailing comment, so a table stays within 100 columns.
void print_table(const char* name, Slider slider, Random& random) {
    std::printf("constexpr MagicPair %s[64] = {\n", name);
    for (Square s = 0; s < 64; s += 2) {
        const std::uint64_t first = find_magic(slider, s, random);
        const std::uint64_t second = find_magic(slider, s + 1, random);
        std::printf("    {0x%016llX, %d}, {0x%016llX, %d},  // %s %s\n",
                    static_cast<unsigned long long>(first), 64 - index_bits(slider, s),
                    static_cast<unsigned long long>(second), 64 - index_bits(slider, s + 1),
                    square_name(s).c_str(), square_name(s + 1).c_str());
    }
    std::printf("};\n");
}

}  // namespace
}  // namespace korvane

int main() {
    korvane::Random random(korvane::Seed);
    korvane::print_table("BishopMagics", korvane::Slider::bishop, random);
    std::printf("\n");
    korvane::print_table("RookMagics", korvane::Slider::rook, random);
    return 0;
}
