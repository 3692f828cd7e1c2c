#pragma once

// Win, draw and loss chances for a score, as the "info" lines report them with UCI_ShowWDL.
//
// The chances come from a model fitted on the engine's own self-play games: for a score x in
// centipawns (side to move's view) and the material m on the board,
//
//   win  = 1 / (1 + exp((a(m) - x) / b(m)))
//   loss = 1 / (1 + exp((a(m) + x) / b(m)))
//   draw = 1 - win - loss
//
// a(m) is the score at which winning becomes as likely as drawing, b(m) how sharply the
// outcome follows the score; both are cubics in m / 58. On games held out of the fit, the
// material predicted the outcomes as well as the move number did (a hair better, see README),
// and it does not depend on a move counter that a GUI's FEN may not keep. The same model
// serves both search styles; it was fitted on the Modern style's scores.

#include "board/chess_position.h"

namespace korvane {

// Per mille, summing to exactly 1000.
struct WinDrawLoss {
    int win = 0;
    int draw = 1000;
    int loss = 0;

    friend bool operator==(const WinDrawLoss&, const WinDrawLoss&) = default;
};

// Pawns count 1, knights and bishops 3, rooks 5, queens 9, both sides: 78 at the start.
int wdl_material(const ChessPosition& position);

// The model's input for a material count: clamped to the range where the games hold positions
// of every kind (below it, what is left decides more than the count; above it only promotions
// take it) and scaled so that it runs from 0.3 to 1.35.
inline constexpr int WdlMaterialMin = 17;
inline constexpr int WdlMaterialMax = 78;
inline constexpr double WdlMaterialScale = 58;
double wdl_stage(int material);

// A mate for the side to move is a sure win, being mated a sure loss.
WinDrawLoss win_draw_loss(int score, int material);

}  // namespace korvane
