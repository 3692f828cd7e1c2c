#include "protocol/search_reporter.h"

#include <algorithm>
#include <optional>

#include "board/move_text.h"
#include "protocol/search_report.h"

namespace korvane {

SearchReporter::SearchReporter(Analysis& analysis_,
                               const TranspositionTable& transposition_,
                               const UciSettings& settings_,
                               UciOutput& output_)
    : analysis(analysis_), transposition(transposition_), settings(settings_), output(output_) {}

// Lines found before this search (by "bench", or by a search whose result a "position"
// dropped) were never reported and must not be reported as this search's. The search thread
// cannot add lines yet: it needs command_mutex first.
void SearchReporter::begin_search(int root_moves, int material) {
    root_move_count = root_moves;
    root_material = material;
    printed_results.updates = analysis.search_status().result_snapshot().updates;
    results_unshown = false;
}

void SearchReporter::report_on_search() {
    if (analysis.search_status().search_state() == SearchState::searching)
        report_progress();
    else
        report_finished_search();
}

// At most one update per pass; when the search has added several lines since the last pass
// the next passes print the newest list again until the counts agree.
void SearchReporter::report_progress() {
    ResultSnapshot snapshot = analysis.search_status().result_snapshot();
    if (snapshot.updates <= printed_results.updates)
        return;
    printed_results.updates += 1;
    printed_results.multipv = snapshot.multipv;
    printed_results.lines = std::move(snapshot.lines);
    print_result_lines(false);
}

void SearchReporter::report_finished_search() {
    if (analysis.search_status().search_state() != SearchState::done)
        return;
    output.log_line("engine_" + std::to_string(output.instance())
                    + " --------------------- status: finished -------------------- ");
    ResultSnapshot snapshot = analysis.search_status().result_snapshot();
    if (snapshot.updates > printed_results.updates) {
        printed_results = std::move(snapshot);
        print_result_lines(true);
    } else if (results_unshown) {
        print_result_lines(true);
    }
    analysis.search_status().set_search_state(SearchState::idle);
    print_hashfull();
    print_bestmove();
}

// While the search runs, a list is printed only when it is complete (as many lines as
// MultiPV asks for, or as there are root moves when there are fewer) and not in the first
// millisecond, when the speed cannot be told. Once it has ended, the lines it has are printed
// whatever the time (with nps 0) and however many there are, so that a score line comes
// before every "bestmove" of a search that found one.
void SearchReporter::print_result_lines(bool search_ended) {
    const std::int64_t elapsed_ns =
        Stopwatch::now_ns() - analysis.search_status().search_clock().start_ns();
    const double elapsed_ms = elapsed_ns > 0 ? double(elapsed_ns) / 1e9 * 1000 : 0;
    const LineFigures figures{analysis.search_status().iteration_depth(),
                              analysis.search_status().selective_depth(), std::uint64_t(elapsed_ms),
                              analysis.search_status().node_count()};
    const int lines = int(printed_results.lines.size());
    const int complete = std::min(printed_results.multipv, root_move_count);
    results_unshown = lines > 0;
    if (lines == 0 || (!search_ended && (figures.time_ms == 0 || lines != complete)))
        return;
    results_unshown = false;
    const std::optional<int> wdl_material =
        settings.show_wdl ? std::optional<int>(root_material) : std::nullopt;
    for (int i = 0; i < lines; ++i) {
        const int index = printed_results.multipv > 1 ? i + 1 : 0;
        output.say(info_line(figures, index, printed_results.lines[std::size_t(i)],
                             settings.chess960, wdl_material));
    }
}

void SearchReporter::print_hashfull() {
    output.say("info hashfull "
               + std::to_string(transposition.hashfull(analysis.search_status().date())));
}

void SearchReporter::print_bestmove() {
    std::string text =
        "bestmove " + move_text(analysis.search_status().root_best_move().move, settings.chess960);
    const Move ponder = analysis.search_status().ponder_move().move;
    if (ponder.code() != MoveCode::nullmove)
        text += " ponder " + move_text(ponder, settings.chess960);
    output.say(text);
}

}  // namespace korvane
