#include "board/move_generation.h"

namespace korvane {}  // namespace korvane
