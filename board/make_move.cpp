#include "board/make_move.h"

namespace korvane {}  // namespace korvane
