#pragma once

#include "board/attack_tables.h"
#include "board/key_tables.h"
#include "board/line_tables.h"

namespace korvane {

// Every read-only table a position and its move generator need, built once at start-up.
// Positions keep plain pointers into one instance, which must outlive them.
struct BoardTables {
    AttackTables attacks;
    LineTables lines;
    KeyTables keys;
};

}  // namespace korvane
