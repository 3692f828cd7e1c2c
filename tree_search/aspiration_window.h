#pragma once

// The window each iteration of the root search starts with. An iteration is searched with a
// narrow window around the last score, since most iterations change the score by little and a
// narrow window cuts off far more. A result on or outside a bound says only that the true
// score lies beyond it: the same depth is searched again with that bound pushed out by the
// window's width. Bounds that would pass +-500 are opened all the way instead, because scores
// that far from even are rarely worth a narrow window.

#include "tree_search/search_constants.h"

namespace korvane {

inline constexpr int AspirationHalfWidth = 25;
// A bound at or beyond this magnitude is opened to InfiniteScore.
inline constexpr int AspirationOpenBound = 501;

struct AspirationStep {
    int alpha;
    int beta;
    bool repeat_depth;  // the result fell outside the window: search the same depth again
};

constexpr int open_lower_bound(int alpha) {
    return alpha <= -AspirationOpenBound ? -InfiniteScore : alpha;
}

constexpr int open_upper_bound(int beta) {
    return beta >= AspirationOpenBound ? InfiniteScore : beta;
}

// The window after an iteration searched with (alpha, beta) returned v.
constexpr AspirationStep next_aspiration_window(int alpha, int beta, int v) {
    const int width = beta - alpha;
    if (v <= alpha && alpha != -InfiniteScore)
        return {open_lower_bound(alpha - width), beta, true};
    if (v >= beta && beta != InfiniteScore)
        return {alpha, open_upper_bound(beta + width), true};
    return {open_lower_bound(v - AspirationHalfWidth), open_upper_bound(v + AspirationHalfWidth),
            false};
}

}  // namespace korvane
