/*
 * Turns option text and numbers into usable settings through stateless functions that report no
 * errors: unreadable text falls back to a default, and long numbers saturate instead of
 * overflowing.
 */
#include "protocol/option_values.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace korvane {

bool same_option_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts keep bytes above 127 from reaching toupper as negative values, which is
        // undefined.
        if (std::toupper(static_cast<unsigned char>(a[i]))
            != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool read_check_value(std::string_view word) { return word == "true"; }

std::int64_t read_spin_value(std::string_view word) {
    std::size_t i = 0;
    const bool negative = i < word.size() && word[i] == '-';
    if (i < word.size() && (word[i] == '-' || word[i] == '+'))
        ++i;
    // Accumulated as a negative number, whose range is the larger one.
    constexpr std::int64_t Lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (; i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])); ++i) {
        const int digit = word[i] - '0';
        // The test comes before the multiplication so that nothing overflows: a value below the
        // bound becomes Lowest and stays there however many digits follow.
        value = value < (Lowest + digit) / 10 ? Lowest : value * 10 - digit;
    }
    if (negative)
        return value;
    // Lowest has no positive counterpart, so negating it would overflow.
    return value == Lowest ? std::numeric_limits<std::int64_t>::max() : -value;
}

int clamp_multipv(std::int64_t value) {
    // Only the low 32 bits count: -1 becomes 4294967295 and gives 50, while 4294967296 becomes 0
    // and gives 1.
    const std::uint32_t lines = std::uint32_t(std::uint64_t(value));
    if (lines == 0)
        return 1;
    return lines <= std::uint32_t(MaxMultiPv) ? int(lines) : MaxMultiPv;
}

StrengthLimit strength_for_elo(std::int64_t elo, StrengthLimit current) {
    // Below 2100 the noise grows by a centipawn for every Elo point given up.
    constexpr std::int64_t NoiseBase = 2100;
    struct Band {
        std::int64_t below;
        int depth;
    };
    // clang-format off
    constexpr Band Bands[] = {
        {1600, 1}, {1700, 2}, {1800, 3}, {1900, 6}, {2000, 8}, {2100, 10},
        {2200, 12}, {2400, 14}, {2600, 16},
    };
    // clang-format on
    StrengthLimit limit = current;
    limit.elo = int(std::clamp<std::int64_t>(elo, std::numeric_limits<int>::min(),
                                             std::numeric_limits<int>::max()));
    limit.noise = 0;
    if (elo < 1500) {
        limit.depth = 1;
        limit.noise = 600;
        return limit;
    }
    // The bands rise, so the first match is the tightest: 1750 gives depth 3 and noise 350, 2150
    // gives depth 12 and no noise.
    for (const Band& band : Bands) {
        if (elo < band.below) {
            limit.depth = band.depth;
            limit.noise = elo < NoiseBase ? int(NoiseBase - elo) : 0;
            return limit;
        }
    }
    return limit;
}

}  // namespace korvane
