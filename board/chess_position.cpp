#include "board/chess_position.h"

namespace korvane {}  // namespace korvane
