#include "protocol/search_report.h"

#include "board/move_text.h"
#include "protocol/engine.h"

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
                      bool chess960) {
    std::string text = "info depth " + std::to_string(figures.depth);
    text += " seldepth " + std::to_string(figures.seldepth);
    if (multipv_index > 0)
        text += " multipv " + std::to_string(multipv_index);
    text += " score " + score_text(line.score);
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

// At the end of every pass: while the search runs, the newest lines it has found; once it
// has ended, whatever is still to be reported and "bestmove".
void Engine::report_on_search() {
    if (analysis.search_state() == SearchState::searching)
        report_progress();
    else
        report_finished_search();
}

// At most one update per pass; when the search has added several lines since the last pass
// the next passes print the newest list again until the counts agree.
void Engine::report_progress() {
    ResultSnapshot snapshot = analysis.result_snapshot();
    if (snapshot.updates <= printed_results.updates)
        return;
    printed_results.updates += 1;
    printed_results.multipv = snapshot.multipv;
    printed_results.lines = std::move(snapshot.lines);
    print_result_lines(false);
}

// Does nothing unless the search has ended and its "bestmove" is due.
void Engine::report_finished_search() {
    if (analysis.search_state() != SearchState::done)
        return;
    log_line("engine_" + std::to_string(instance_number)
             + " --------------------- status: finished -------------------- ");
    ResultSnapshot snapshot = analysis.result_snapshot();
    if (snapshot.updates > printed_results.updates) {
        printed_results = std::move(snapshot);
        print_result_lines(true);
    } else if (results_unshown) {
        print_result_lines(true);
    }
    analysis.set_search_state(SearchState::idle);
    print_hashfull();
    print_bestmove();
}

// While the search runs, a list is printed only when it is complete (as many lines as
// MultiPV asks for, or as there are root moves when there are fewer) and not in the first
// millisecond, when the speed cannot be told. Once it has ended, the lines it has are printed
// whatever the time (with nps 0) and however many there are, so that a score line comes
// before every "bestmove" of a search that found one.
void Engine::print_result_lines(bool search_ended) {
    const std::int64_t elapsed_ns = Stopwatch::now_ns() - analysis.search_clock().start_ns();
    const double elapsed_ms = elapsed_ns > 0 ? double(elapsed_ns) / 1e9 * 1000 : 0;
    const LineFigures figures{analysis.iteration_depth(), analysis.selective_depth(),
                              std::uint64_t(elapsed_ms), analysis.node_count()};
    const int lines = int(printed_results.lines.size());
    const int complete = std::min(printed_results.multipv, root_move_count);
    results_unshown = lines > 0;
    if (lines == 0 || (!search_ended && (figures.time_ms == 0 || lines != complete)))
        return;
    results_unshown = false;
    for (int i = 0; i < lines; ++i) {
        const int index = printed_results.multipv > 1 ? i + 1 : 0;
        say(info_line(figures, index, printed_results.lines[std::size_t(i)], chess960));
    }
}

void Engine::print_hashfull() {
    say("info hashfull " + std::to_string(tables.transposition.hashfull(analysis.date())));
}

void Engine::print_bestmove() {
    std::string text = "bestmove " + move_text(analysis.root_best_move().move, chess960);
    const Move ponder = analysis.ponder_move().move;
    if (ponder.code() != MoveCode::nullmove)
        text += " ponder " + move_text(ponder, chess960);
    say(text);
}

}  // namespace korvane
