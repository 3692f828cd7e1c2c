#include "protocol/engine.h"

#include <cctype>
#include <sstream>
#include <stdexcept>

#include "board/make_move.h"
#include "board/move_text.h"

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

}  // namespace

bool same_option_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i]))
            != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Command words are case-sensitive. Words whose commands the engine does not know are
// ignored silently, as UCI asks.
const Engine::Command Engine::commands[] = {
    {"ucinewgame", false, &Engine::new_game},
    {"position", true, &Engine::set_up_position},
    {"isready", false, &Engine::answer_isready},
};

Engine::Engine(LineQueue& command_queue_,
               std::mutex& command_mutex_,
               std::condition_variable& command_signal_,
               std::ostream& output_)
    : command_queue(command_queue_),
      command_mutex(command_mutex_),
      command_signal(command_signal_),
      position(tables.board),
      output(output_) {
    position.set_start_position();
    prepare_for_search();
}

void Engine::process_commands() {
    while (!command_queue.empty()) {
        current_line = std::move(command_queue.front());
        command_queue.pop_front();
        interpret_current_line();
    }
}

void Engine::interpret_current_line() {
    std::istringstream words(current_line);
    std::string word;
    words >> word;
    for (const Command& command : commands) {
        if (word != command.word)
            continue;
        if (command.refused_while_searching && search_is_running())
            return;
        (this->*command.handler)(words);
        return;
    }
}

// Only "go" starts a search, on its own thread; without it no search is ever running.
bool Engine::search_is_running() const { return false; }

// What the search learned about the last game must not steer it in the next one. The
// search is prepared for the new game's position by the "position" command that follows
// "ucinewgame", not here.
void Engine::new_game(std::istream&) {
    position.set_start_position();
    tables.transposition.clear();
}

// "position [startpos | testpos | fen <six fields>] [moves <move>...]". An unknown first
// word keeps the current position, and any word other than "moves" after the position
// ends the command's reading.
void Engine::set_up_position(std::istream& words) {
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
    reset_search_limits();
}

void Engine::answer_isready(std::istream&) { output << "readyok" << std::endl; }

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
    current_line = FallbackPositionCommand;
    std::istringstream words(current_line);
    std::string command;
    words >> command;
    set_up_position(words);
}

// Every change of the game position a search may start from ends here.
void Engine::prepare_for_search() {}

// A new position starts without the clock values and limits of an earlier "go".
void Engine::reset_search_limits() { tables.time.reset(); }

}  // namespace korvane
