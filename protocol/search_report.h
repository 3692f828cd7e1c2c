#pragma once

// The text of the "info" lines that report a search's principal variations.

#include <cstdint>
#include <optional>
#include <string>

#include "tree_search/principal_variation.h"

namespace korvane {

// The counts printed beside a line, read from the search when the line is printed.
struct LineFigures {
    int depth = 0;
    int seldepth = 0;
    std::uint64_t time_ms = 0;
    std::uint64_t nodes = 0;
};

// "cp <centipawns>", or "mate <moves>" for scores beyond MateBound - 1: positive when the
// side to move mates in that many moves, negative when it is mated.
std::string score_text(int score);

// "info depth D seldepth S [multipv I] score ... [wdl W D L] time T nodes N nps P pv m1 m2 ... ",
// the pv ending in a blank. `multipv_index` 0 leaves the multipv field out; the wdl field
// comes only with the root's material (wdl_material) to read the chances by.
std::string info_line(const LineFigures& figures,
                      int multipv_index,
                      const PrincipalVariation& line,
                      bool chess960,
                      std::optional<int> wdl_material = std::nullopt);

}  // namespace korvane
