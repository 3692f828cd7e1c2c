#include "protocol/search_control.h"

#include <algorithm>
#include <utility>

#include "board/move_generation.h"
#include "board/move_text.h"
#include "protocol/wdl_model.h"

namespace korvane {

SearchControl::SearchControl(ChessPosition& position_,
                             Analysis& analysis_,
                             SharedTables& tables_,
                             Book& book_,
                             const UciSettings& settings_,
                             UciOutput& output_,
                             SearchReporter& reporter_)
    : position(position_),
      analysis(analysis_),
      tables(tables_),
      book(book_),
      settings(settings_),
      output(output_),
      reporter(reporter_) {}

SearchControl::~SearchControl() {
    if (!search_thread.joinable())
        return;
    stop_search();
    search_thread.join();
}

// "go [wtime n] [btime n] [winc n] [binc n] [movestogo n] [depth n] [nodes n] [mate n]
// [movetime n] [infinite] [ponder] [searchmoves <move>...]".
void SearchControl::go(std::istream& words) {
    const GoRequest request = read_go_request(words);
    held_book_move.clear();
    reset_go_limits();
    if (answer_from_book(request))
        return;
    apply_go_request(request);
    start_search();
}

bool SearchControl::is_search_running() const {
    return analysis.search_status().search_state() == SearchState::searching;
}

void SearchControl::reset_search_limits() {
    search_limits = SearchLimits{};
    search_limits.style = settings.search_style;
    tables.time.reset();
}

void SearchControl::reset_go_limits() {
    reset_search_limits();
    tables.time.set_movestogo(TimeManager::DefaultMovesToGo);
    analysis.set_limits(search_limits);
}

// The book answers young games at once, without a search. For "go ponder" and "go infinite"
// the answer is held until "ponderhit" or "stop": a GUI takes a "bestmove" during pondering
// for a protocol error. A book move outside the moves of "searchmoves" is no answer at all,
// so a restricted search does not ask the book.
bool SearchControl::answer_from_book(const GoRequest& request) {
    if (!settings.own_book || request.has_search_moves)
        return false;
    const std::string move = book.move_text_for(position, settings.chess960);
    if (move.empty())
        return false;
    if (request.ponder || request.infinite)
        held_book_move = move;
    else
        output.say_unlogged("bestmove " + move);
    return true;
}

void SearchControl::apply_go_request(const GoRequest& request) {
    TimeManager& time = tables.time;
    if (request.wtime)
        time.set_wtime(*request.wtime);
    if (request.btime)
        time.set_btime(*request.btime);
    if (request.winc)
        time.set_winc(*request.winc);
    if (request.binc)
        time.set_binc(*request.binc);
    if (request.movetime)
        time.set_movetime(*request.movetime);
    if (request.movestogo)
        time.set_movestogo(*request.movestogo);
    if (request.infinite)
        time.set_infinite();
    if (request.ponder)
        time.set_ponder();
    if (request.depth_limit)
        search_limits.depth_limit = *request.depth_limit;
    if (request.node_limit)
        search_limits.node_limit = *request.node_limit;
    search_limits.mate_search = request.mate_search;
    if (request.has_search_moves)
        set_search_moves(request.search_moves);
    analysis.set_limits(search_limits);
}

// Malformed and illegal moves are dropped, and so are repeated ones; when none is left the
// search considers every move.
void SearchControl::set_search_moves(const std::vector<std::string>& texts) {
    tables.transposition.clear();
    std::vector<Move> moves;
    for (const std::string& text : texts) {
        const Move move = legal_move_from_text(position, text);
        if (!move.is_null() && std::find(moves.begin(), moves.end(), move) == moves.end())
            moves.push_back(move);
    }
    search_limits.search_moves = std::move(moves);
}

int SearchControl::count_root_moves() {
    const std::vector<Move>& search_moves = analysis.limits().search_moves;
    if (!search_moves.empty())
        return int(search_moves.size());
    MoveGenContext context(position);
    MoveList legal;
    generate_legal_moves(context, position, legal);
    return legal.count;
}

void SearchControl::stop() {
    if (is_search_running())
        stop_search();
    else if (analysis.search_status().search_state() == SearchState::waiting)
        analysis.search_status().set_search_state(SearchState::done);
    release_held_book_move();
}

// The time spent pondering counts: the clock keeps running from the start of the search.
void SearchControl::ponderhit() {
    tables.time.clear_ponder();
    if (analysis.search_status().search_state() == SearchState::waiting)
        analysis.search_status().set_search_state(SearchState::done);
    release_held_book_move();
}

// The main loop ends the program after this pass; no "bestmove" follows.
void SearchControl::quit() { stop_search(); }

void SearchControl::release_held_book_move() {
    if (held_book_move.empty())
        return;
    output.say_unlogged("bestmove " + held_book_move);
    held_book_move.clear();
}

// The search counts as running from here on, before its thread has taken command_mutex to
// say so itself: a "stop" in the same batch of lines must stop it, and a second "go" must
// not join a thread that waits for the mutex this thread holds. The previous thread, if
// any, has recorded its end already, so joining it cannot wait for long.
void SearchControl::start_search() {
    if (search_thread.joinable())
        search_thread.join();
    stop_requested = false;
    reporter.begin_search(count_root_moves(), wdl_material(position));
    analysis.search_status().request_start();
    analysis.search_status().set_search_state(SearchState::searching);
    search_thread = std::thread([this] { analysis.run_search(); });
}

// Infinite and ponder are cleared first, so that the stopped search ends as "done" and its
// "bestmove" follows at once.
void SearchControl::stop_search() {
    tables.time.clear_infinite_and_ponder();
    analysis.search_status().request_stop();
    stop_requested = true;
}

}  // namespace korvane
