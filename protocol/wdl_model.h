#pragma once

// Win, draw and loss chances for a score, as the "info" lines report them with UCI_ShowWDL.
//
// The chances come from a model fitted on the engine's own self-play games: for a score x in
// centipawns (side to move's view) at move number n,
//
//   win  = 1 / (1 + exp((a(n) - x) / b(n)))
//   loss = 1 / (1 + exp((a(n) + x) / b(n)))
//   draw = 1 - win - loss
//
// a(n) is the score at which winning becomes as likely as drawing, b(n) how sharply the
// outcome follows the score; both are cubics in n / 32. On games held out of the fit, the move
// number predicted the outcomes a little better than the material on the board did (see
// README): the longer a game has lasted without being decided, the more a given score is worth
// only a draw. The move number is the one the game position carries, so a FEN with a wrong
// move counter gets the chances of that move. The same model serves both search styles; it
// was fitted on the Modern style's scores.

namespace korvane {

// Per mille, summing to exactly 1000.
struct WinDrawLoss {
    int win = 0;
    int draw = 1000;
    int loss = 0;

    friend bool operator==(const WinDrawLoss&, const WinDrawLoss&) = default;
};

// The model's input for a move number: clamped to the moves the games cover well (before the
// 8th move the opening decides more than the score; beyond the 120th only the longest games
// go) and scaled.
inline constexpr int WdlFirstMove = 8;
inline constexpr int WdlLastMove = 120;
inline constexpr double WdlMoveScale = 32;
double wdl_stage(int move_number);

// A mate for the side to move is a sure win, being mated a sure loss.
WinDrawLoss win_draw_loss(int score, int move_number);

}  // namespace korvane
