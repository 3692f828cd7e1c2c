#pragma once

// Score and depth conventions the searches share. Scores are centipawns from the side to
// move's point of view; mate scores (MateScore and MateBound) are defined with the
// transposition table, which has to convert them.

#include <cstddef>

#include "tree_search/transposition_table.h"

namespace korvane {

// Bounds of every search window, beyond any score a search can return.
inline constexpr int InfiniteScore = 32000;
// Nodes deeper than this ply are leaves whatever depth remains: the principal variations,
// killers and static evaluations are kept for plies 0 .. MaxSearchPly + 1.
inline constexpr int MaxSearchPly = 101;
// Room for the deepest line a search can make on top of the game, so that making moves in
// the search never has to grow the position's stacks: main-search plies, the quiescence
// plies below them and a null move or two.
inline constexpr std::size_t SearchLineRoom = 160;

}  // namespace korvane
