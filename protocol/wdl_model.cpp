#include "protocol/wdl_model.h"

#include <algorithm>
#include <cmath>

#include "tree_search/transposition_table.h"

namespace korvane {

namespace {

// Fitted by maximum likelihood with korvane-fit-wdl (tools/selfplay/fit_wdl.cpp), run as
// `korvane-fit-wdl <directory of chunk files>`, on 6192175 positions of 65536 self-play games
// of the Modern style with its first fitted weights at 5000 nodes a move: 256 chunk files,
// seeds 1000001-1065536, the games of every tenth seed held out. Held-out log-loss 0.55633,
// against 0.54719 with the move number as the second input and 1.08788 for the outcome
// frequencies alone. Coefficients from the constant term up, in the material divided by 58.
// clang-format off
constexpr double WinRateA[] = {551.843230, -1398.753169, 1520.313279, -550.413483};
constexpr double WinRateB[] = {135.536357, -253.976598, 356.572412, -135.273615};
// clang-format on

// Beyond this the chances round to 1000 and 0 anyway; clamping keeps exp() finite.
constexpr int LargestModelledScore = 4000;

constexpr int PerMille = 1000;

double cubic(const double (&coefficients)[4], double t) {
    return ((coefficients[3] * t + coefficients[2]) * t + coefficients[1]) * t + coefficients[0];
}

}  // namespace

int wdl_material(const ChessPosition& position) {
    const MaterialSignature signature = position.material.signature;
    const auto both = [signature](Piece white_code) {
        return signature_count(signature, white_code) + signature_count(signature, white_code + 8);
    };
    return both(white_pawn) + 3 * (both(white_knight) + both(white_bishop)) + 5 * both(white_rook)
           + 9 * both(white_queen);
}

double wdl_stage(int material) {
    return std::clamp(material, WdlMaterialMin, WdlMaterialMax) / WdlMaterialScale;
}

WinDrawLoss win_draw_loss(int score, int material) {
    if (score >= MateBound)
        return {PerMille, 0, 0};
    if (score <= -MateBound)
        return {0, 0, PerMille};
    const double x = std::clamp(score, -LargestModelledScore, LargestModelledScore);
    const double t = wdl_stage(material);
    const double a = cubic(WinRateA, t);
    const double b = cubic(WinRateB, t);
    const int win = int(std::lround(PerMille / (1 + std::exp((a - x) / b))));
    // Rounding both may overshoot the total by one; the draw share never goes negative.
    const int loss =
        std::min(int(std::lround(PerMille / (1 + std::exp((a + x) / b)))), PerMille - win);
    return {win, PerMille - win - loss, loss};
}

}  // namespace korvane
