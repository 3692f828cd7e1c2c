#include "board/board_tables.h"

namespace korvane {}  // namespace korvane
