#include "evaluation/modern/modern_weights.h"

// Placeholder until the first fit of this layout: the starting values.

namespace korvane::modern {

const Weights& fitted_weights() {
    static const Weights w = start_weights();
    return w;
}

}  // namespace korvane::modern
