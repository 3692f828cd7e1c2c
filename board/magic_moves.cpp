#include "board/magic_moves.h"

namespace korvane {}  // namespace korvane
