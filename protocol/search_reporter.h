#pragma once

// The reports on a search, as the main thread prints them at the end of every pass: while the
// search runs, its newest complete list of result lines; once it has ended, whatever is still
// to be reported, "info hashfull" and "bestmove". The search itself never prints; it records
// its lines and its end, and this reads them.

#include "protocol/uci_output.h"
#include "protocol/uci_settings.h"
#include "tree_search/analysis.h"
#include "tree_search/transposition_table.h"

namespace korvane {

class SearchReporter {
public:
    SearchReporter(Analysis& analysis,
                   const TranspositionTable& transposition,
                   const UciSettings& settings,
                   UciOutput& output);

    // A search is about to start among `root_moves` root moves, so that the reports know how
    // many MultiPV lines there can be, with `material` (wdl_material) on the board for the
    // win/draw/loss chances. The search makes moves on the position while it runs, so its
    // material is read now.
    void begin_search(int root_moves, int material);
    // At the end of every pass: progress while the search runs, the final report once it has
    // ended.
    void report_on_search();
    // Does nothing unless the search has ended and its "bestmove" is due.
    void report_finished_search();

private:
    void report_progress();
    void print_result_lines(bool search_ended);
    void print_hashfull();
    void print_bestmove();

    Analysis& analysis;
    const TranspositionTable& transposition;
    const UciSettings& settings;
    UciOutput& output;
    // The result list as last reported, with the count of updates reported so far.
    ResultSnapshot printed_results;
    // The lines last taken into printed_results were held back (too early, or not yet
    // complete): the final report prints them.
    bool results_unshown = false;
    // The root moves the running search chooses among.
    int root_move_count = 0;
    int root_material = 0;
};

}  // namespace korvane
