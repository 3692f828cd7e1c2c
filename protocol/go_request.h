#pragma once

// The words of a "go" command, read but not yet applied: the engine first asks its book,
// which must know whether the answer may be printed at once (not for "ponder" or
// "infinite"), and only then sets the limits and starts the search.

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

struct GoRequest {
    // Clock values in milliseconds, the low 32 bits of the number given.
    std::optional<std::int32_t> wtime;
    std::optional<std::int32_t> btime;
    std::optional<std::int32_t> winc;
    std::optional<std::int32_t> binc;
    std::optional<std::int32_t> movetime;
    std::optional<std::int32_t> movestogo;
    // Set by "depth", and by "mate" (twice the moves) when it asks for a mate.
    std::optional<std::int32_t> depth_limit;
    std::optional<std::int64_t> node_limit;
    bool mate_search = false;
    bool infinite = false;
    bool ponder = false;
    // Every word after "searchmoves", unchecked.
    bool has_search_moves = false;
    std::vector<std::string> search_moves;
};

// Reads words until one is not a word of "go". A number that cannot be read counts as 0 and
// ends the reading (too large a number counts as the largest of its sign).
GoRequest read_go_request(std::istream& words);

}  // namespace korvane
