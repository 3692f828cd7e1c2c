#include "board/line_tables.h"

namespace korvane {}  // namespace korvane
