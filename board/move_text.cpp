#include "board/move_text.h"

namespace korvane {}  // namespace korvane
