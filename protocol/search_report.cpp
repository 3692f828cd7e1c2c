#include "protocol/search_report.h"

#include "board/move_text.h"
#include "protocol/wdl_model.h"
#include "tree_search/transposition_table.h"

namespace korvane {

std::string score_text(int score) {
    // Mate scores count plies from the root; the protocol counts moves of the side to move.
    if (score >= MateBound)
        return "mate " + std::to_string((MateScore - score) / 2 + 1);
    if (score <= -MateBound)
        return "mate " + std::to_string((-MateScore - score) / 2);
    return "cp " + std::to_string(score);
}

std::string info_line(const LineFigures& figures,
                      int multipv_index,
                      const PrincipalVariation& line,
                      bool chess960,
                      std::optional<int> wdl_material) {
    std::string text = "info depth " + std::to_string(figures.depth);
    text += " seldepth " + std::to_string(figures.seldepth);
    if (multipv_index > 0)
        text += " multipv " + std::to_string(multipv_index);
    text += " score " + score_text(line.score);
    if (wdl_material) {
        const WinDrawLoss chances = win_draw_loss(line.score, *wdl_material);
        text += " wdl " + std::to_string(chances.win) + " " + std::to_string(chances.draw) + " "
                + std::to_string(chances.loss);
    }
    text += " time " + std::to_string(figures.time_ms);
    text += " nodes " + std::to_string(figures.nodes);
    // Whole nodes per millisecond, then scaled: the figure moves in steps of a thousand.
    const std::uint64_t nps = figures.time_ms == 0 ? 0 : figures.nodes / figures.time_ms * 1000;
    text += " nps " + std::to_string(nps);
    text += " pv ";
    for (int i = 0; i < line.length(); ++i)
        text += move_text(line[i].move, chess960) + " ";
    return text;
}

}  // namespace korvane
