#include "board/key_tracker.h"

namespace korvane {}  // namespace korvane
