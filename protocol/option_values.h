#pragma once

// How "setoption" values are read and what the engine makes of them: option names compared
// without regard to case, check values, spin values, the MultiPV clamp and the strength
// table of UCI_Elo.

#include <cstdint>
#include <string_view>

#include "tree_search/strength_limit.h"

namespace korvane {

// Option names are the only protocol words compared without regard to case.
bool same_option_name(std::string_view a, std::string_view b);

// A check option is on only for exactly "true": "True" and "1" mean off.
bool read_check_value(std::string_view word);

// A spin value: an optional sign, then decimal digits, read up to the first other character
// and saturated at the ends of the 64-bit range. A word that does not start as a number
// reads as 0.
std::int64_t read_spin_value(std::string_view word);

// The most search threads "Threads" takes, as announced.
inline constexpr int MaxThreads = 256;

// More lines than this cost far more than they show.
inline constexpr int MaxMultiPv = 50;

// The value read as an unsigned 32-bit number: 0 gives 1, anything above MaxMultiPv (negative
// values included) gives MaxMultiPv.
int clamp_multipv(std::int64_t value);

// The strength limit after UCI_Elo is set to `elo`: the rating (saturated to an int), the
// iteration cap and the noise of its band; whether the limit is on stays as it was. The top
// of the scale (2600 and above) keeps the current depth cap, since no cap is strong enough
// to stand for it, and only removes the noise.
StrengthLimit strength_for_elo(std::int64_t elo, StrengthLimit current);

}  // namespace korvane
