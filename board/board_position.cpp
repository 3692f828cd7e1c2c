#include "board/board_position.h"

namespace korvane {}  // namespace korvane
