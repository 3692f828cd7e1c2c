#pragma once

// Everything the engine builds once and every search refers to: the transposition table,
// the board's attack, line and key tables and the time manager. After start-up only the
// transposition table (resize, clear, the search's stores) and the time manager (each "go") change.
//
// The board tables are large and positions keep pointers into them, so a SharedTables
// lives at one address for the life of the engine: it can be neither copied nor moved.

#include <cstdint>

#include "board/board_tables.h"
#include "tree_search/time_manager.h"
#include "tree_search/transposition_table.h"

namespace korvane {

struct SharedTables {
    TranspositionTable transposition;
    BoardTables board;
    TimeManager time;

    explicit SharedTables(std::int64_t hash_mib = TranspositionTable::DefaultMib);

    SharedTables(const SharedTables&) = delete;
    SharedTables& operator=(const SharedTables&) = delete;
};

}  // namespace korvane
