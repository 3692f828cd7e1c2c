#pragma once

// Values for the recognised material configurations, which replace the general score: they
// drive a lone king to the right edge or corner in the basic mates, know the drawn
// king-and-pawn and wrong-bishop positions, and measure progress in rook and pawn against
// rook. Values are centipawns from White's point of view.

#include "board/chess_position.h"
#include "evaluation/material.h"

namespace korvane {

// `general_score` is the score the general terms gave this position (White's point of
// view); kinds 4, 6 and 7 build on it. Kinds 8 and 9, and none, give 0.
int recognise(EndgameKind kind, const ChessPosition& position, double general_score);

}  // namespace korvane
