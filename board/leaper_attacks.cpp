#include "board/leaper_attacks.h"

namespace korvane {}  // namespace korvane
