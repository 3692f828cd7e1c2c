#include "protocol/engine.h"

#include <sstream>
#include <stdexcept>

#include "board/make_move.h"
#include "board/move_text.h"
#include "evaluation/modern/modern_evaluation.h"
#include "network/network_evaluation.h"
#include "protocol/command_words.h"

namespace korvane {

namespace {

// Exactly six words, whatever they are: a FEN without its move counters takes the words
// that follow it (such as "moves") into its text and is refused.
std::string read_fen_words(std::istream& words) {
    std::string fen;
    for (int field = 0; field < 6; ++field) {
        std::string text;
        words >> text;
        fen += (field == 0 ? "" : " ") + text;
    }
    return fen;
}

constexpr const char* IdentificationLines[] = {
    "id name Korvane 0.41.2",
    "id author Ostrik Velander",
};

}  // namespace

// Command words are case-sensitive. Words whose commands the engine does not know are
// ignored silently, as UCI asks.
const Engine::Command Engine::commands[] = {
    {"ucinewgame", Guard::after_search, &Engine::new_game},
    {"eval", Guard::after_search, &Engine::print_evaluation},
    {"bench", Guard::after_search, &Engine::run_bench},
    {"position", Guard::refused, &Engine::set_up_position},
    {"variation", Guard::after_search, &Engine::record_variation},
    {"go", Guard::refused, &Engine::go},
    {"setoption", Guard::after_search, &Engine::set_option},
    {"debug", Guard::any_time, &Engine::switch_debug},
    {"isready", Guard::any_time, &Engine::answer_isready},
    {"stop", Guard::any_time, &Engine::stop},
    {"ponderhit", Guard::any_time, &Engine::ponderhit},
    {"quit", Guard::any_time, &Engine::quit},
};

// Only the first word counts: "uci" with further words or surrounding blanks is "uci".
bool Engine::answer_at_once(const std::string& line, std::ostream& stream) {
    if (first_word(line) != "uci")
        return false;
    for (const char* text : IdentificationLines)
        stream << text << std::endl;
    write_option_lines(stream);
    stream << "uciok" << std::endl;
    return true;
}

Engine::Engine(LineQueue& command_queue_,
               std::mutex& command_mutex_,
               std::condition_variable& command_signal_,
               std::ostream& output_)
    : command_queue(command_queue_),
      output(output_),
      search_listener(command_mutex_, command_signal_),
      position(tables.board),
      analysis(position, tables, search_listener),
      reporter(analysis, tables.transposition, settings, output),
      control(position, analysis, tables, book, settings, output, reporter) {
    position.set_start_position();
    prepare_for_search();
}

void Engine::process_commands() {
    carry_out_waiting_lines();
    while (!command_queue.empty()) {
        const std::string line = std::move(command_queue.front());
        command_queue.pop_front();
        log_command_line(line);
        interpret(line);
    }
    reporter.report_on_search();
}

void Engine::log_command_line(const std::string& line) {
    if (output.is_debug_enabled() && !first_word(line).empty())
        output.log_line("engine <- " + line);
}

void Engine::interpret(const std::string& line) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    const Command* command = find_command(word);
    if (command == nullptr || is_refused(*command))
        return;
    if (must_wait(*command)) {
        waiting_lines.push_back(line);
        return;
    }
    // A search that ended but has not been reported yet gets its "bestmove" before anything
    // changes the position or the tables: every "go" is answered.
    if (command->guard != Guard::any_time)
        reporter.report_finished_search();
    (this->*command->handler)(words);
}

const Engine::Command* Engine::find_command(std::string_view word) {
    for (const Command& command : commands) {
        if (word == command.word)
            return &command;
    }
    return nullptr;
}

// "position" and "go" during a search are ignored, as UCI allows only after its end; once
// the search has been told to stop they are what the GUI wants next, and they wait.
bool Engine::is_refused(const Command& command) const {
    return command.guard == Guard::refused && control.is_search_running()
           && !control.is_stop_requested();
}

bool Engine::must_wait(const Command& command) const {
    if (command.word == "quit")
        return false;
    // Behind a line that waits for a stopped search, every line waits: "stop" or "isready"
    // there belong to the search the waiting "go" starts.
    if (control.is_stop_requested() && !waiting_lines.empty())
        return true;
    return control.is_search_running() && command.guard != Guard::any_time;
}

// The lines are taken out first: carrying them out may start a search whose stop makes the
// later ones wait again, behind any that still wait.
void Engine::carry_out_waiting_lines() {
    if (control.is_search_running() || waiting_lines.empty())
        return;
    LineQueue lines;
    lines.swap(waiting_lines);
    for (const std::string& line : lines)
        interpret(line);
}

// What the search learned about the last game must not steer it in the next one. The new
// game's position is prepared for searching at once, so that a "go" without a "position"
// still searches it with its own side's clock.
void Engine::new_game(std::istream&) {
    control.drop_held_book_move();
    position.set_start_position();
    analysis.clear_learned();
    prepare_for_search();
}

// "position [startpos | testpos | fen <six fields>] [moves <move>...]". An unknown first
// word keeps the current position, and any word other than "moves" after the position
// ends the command's reading.
void Engine::set_up_position(std::istream& words) {
    control.drop_held_book_move();
    std::string word;
    words >> word;
    if (word == "startpos") {
        position.set_start_position();
    } else if (word == "testpos") {
        position.fen(TestPositionFen);
    } else if (word == "fen" && !set_position_from_fen(read_fen_words(words))) {
        fall_back_to_bare_kings();
        return;
    }
    word.clear();
    words >> word;
    if (word == "moves")
        make_listed_moves(words);
    prepare_for_search();
    control.reset_search_limits();
}

// "variation <text>": the learned data is cleared so that the next search starts as if the
// engine were new. The text is not kept: nothing would read it.
void Engine::record_variation(std::istream&) {
    analysis.clear_learned();
    analysis.reset_node_count();
}

// The GUI waits for the answer, so this is the moment for the table to take its memory,
// once after each size change: a search never waits for a page. While a search runs the
// table is the search's, and the answer comes at once. A "go" before any "isready" or
// "ucinewgame" searches with the table as it is: its clock is already running in the GUI.
void Engine::answer_isready(std::istream&) {
    if (!control.is_search_running())
        tables.transposition.make_resident();
    output.say("readyok");
}

// The evaluation of the game position, term by term. The piece-square sum is rebuilt first:
// "ucinewgame" and "variation" clear it without setting up a position.
void Engine::print_evaluation(std::istream&) {
    Evaluation& evaluation = analysis.evaluation();
    evaluation.reset_position();
    evaluation.evaluate();
    evaluation.evaluate();
    std::string report = evaluation.evaluation_report();
    // The designed report shows how Classic sees the position. Modern's scores follow in the
    // same units and point of view: its fitted evaluation's, then the network's, by which it
    // plays outside the endings the fitted evaluation recognises.
    if (search_style() == SearchStyle::modern) {
        const ChessPosition& shown = analysis.position();
        const int sign = shown.side_to_move() == white ? 1 : -1;
        const int score = modern::ModernEvaluation(shown).evaluate();
        report +=
            "Modern evaluation: " + std::to_string(sign * score) + "     (white's point of view)\n";
        const int network_score = network::evaluate(shown.board);
        report += "Network evaluation: " + std::to_string(sign * network_score)
                  + "     (white's point of view)\n";
    }
    output.write(report);
}

void Engine::go(std::istream& words) { control.go(words); }

void Engine::stop(std::istream&) { control.stop(); }

void Engine::ponderhit(std::istream&) { control.ponderhit(); }

void Engine::quit(std::istream&) { control.quit(); }

bool Engine::set_position_from_fen(const std::string& fen) {
    try {
        position.fen(fen);
        return true;
    } catch (const std::logic_error&) {
        return false;
    }
}

// Making an illegal or malformed move would corrupt the position, so every move is checked
// against the move generator first. The moves before a bad one stand; the bad one and the
// rest of the list are dropped, as the GUI's game has left the engine's at that point.
void Engine::make_listed_moves(std::istream& words) {
    std::string text;
    while (words >> text) {
        const Move move = legal_move_from_text(position, text);
        if (move.is_null())
            return;
        make_move(position, move);
    }
}

// After a refused FEN the position holds whatever the failed set-up left in it, which may
// not be searchable. The rest of the refused command is abandoned and the fallback command
// is carried out in its place.
void Engine::fall_back_to_bare_kings() {
    std::istringstream words(FallbackPositionCommand);
    std::string command;
    words >> command;
    set_up_position(words);
}

// Every change of the game position a search may start from ends here. It also forgets a
// search result that was never reported (a ponder or infinite search that had ended).
void Engine::prepare_for_search() { analysis.set_position(position); }

}  // namespace korvane
