#include "protocol/wdl_model.h"

#include <algorithm>
#include <cmath>

#include "tree_search/transposition_table.h"

namespace korvane {

namespace {

// Fitted by maximum likelihood with korvane-fit-wdl (tools/selfplay/fit_wdl.cpp), run as
// `korvane-fit-wdl <directory of chunk files>`, on 24313 positions of 256 self-play games of the
// Modern style at 5000 nodes a move: 1 chunk file (first seed 1; seeds 1-256), the games of every
// tenth seed held out. Held-out log-loss 0.57284, against 0.63818 with the material as the second
// input and 1.07630 for the outcome frequencies alone. Coefficients from the constant term up, in
// the move number divided by 32.
// clang-format off
constexpr double WinRateA[] = {113.732301, -56.293292, 56.106224, -1.305132};
constexpr double WinRateB[] = {163.542998, -155.742593, 83.198250, -12.182560};
// clang-format on

// Beyond this the chances round to 1000 and 0 anyway; clamping keeps exp() finite.
constexpr int LargestModelledScore = 4000;

constexpr int PerMille = 1000;

double cubic(const double (&coefficients)[4], double t) {
    return ((coefficients[3] * t + coefficients[2]) * t + coefficients[1]) * t + coefficients[0];
}

}  // namespace

double wdl_stage(int move_number) {
    return std::clamp(move_number, WdlFirstMove, WdlLastMove) / WdlMoveScale;
}

WinDrawLoss win_draw_loss(int score, int move_number) {
    if (score >= MateBound)
        return {PerMille, 0, 0};
    if (score <= -MateBound)
        return {0, 0, PerMille};
    const double x = std::clamp(score, -LargestModelledScore, LargestModelledScore);
    const double t = wdl_stage(move_number);
    const double a = cubic(WinRateA, t);
    const double b = cubic(WinRateB, t);
    const int win = int(std::lround(PerMille / (1 + std::exp((a - x) / b))));
    // Rounding both may overshoot the total by one; the draw share never goes negative.
    const int loss =
        std::min(int(std::lround(PerMille / (1 + std::exp((a + x) / b)))), PerMille - win);
    return {win, PerMille - win - loss, loss};
}

}  // namespace korvane
