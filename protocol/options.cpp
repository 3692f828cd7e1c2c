// "setoption" and "debug": the options' effects, the strength limit and the debug logs.

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "protocol/engine.h"
#include "protocol/option_values.h"

namespace korvane {

namespace {

std::string next_word(std::istream& words) {
    std::string word;
    words >> word;
    return word;
}

std::int64_t next_spin_value(std::istream& words) { return read_spin_value(next_word(words)); }

bool next_check_value(std::istream& words) { return read_check_value(next_word(words)); }

// The rest of the line after the blanks that follow "value", without trailing blanks (a
// line from a Windows GUI ends in a carriage return).
std::string rest_of_line(std::istream& words) {
    std::string text;
    std::getline(words >> std::ws, text);
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

}  // namespace

// Tested in this order; option names are compared without regard to case.
const Engine::Option Engine::options[] = {
    {"Hash", &Engine::set_hash},
    {"Threads", &Engine::set_threads},
    {"Ponder", &Engine::set_ponder},
    {"OwnBook", &Engine::set_own_book},
    {"OwnBookPath", &Engine::set_own_book_path},
    {"UCI_LimitStrength", &Engine::set_limit_strength},
    {"UCI_Elo", &Engine::set_elo},
    {"UCI_Chess960", &Engine::set_chess960},
    {"MultiPV", &Engine::set_multipv},
    {"MoveOverhead", &Engine::set_move_overhead},
    {"NodesTime", &Engine::set_nodes_time},
    {"Debug", &Engine::set_debug_option},
};

// "setoption name <name> value <value>". Without "name", with an unknown name or without
// "value" (case matters there) nothing changes.
void Engine::set_option(std::istream& words) {
    if (next_word(words) != "name")
        return;
    const std::string name = next_word(words);
    const auto option = std::find_if(std::begin(options), std::end(options), [&](const Option& o) {
        return same_option_name(o.name, name);
    });
    if (option == std::end(options) || next_word(words) != "value")
        return;
    (this->*option->handler)(words);
}

// A size that cannot be had leaves the table as it was: the engine plays on with it.
void Engine::set_hash(std::istream& value) {
    const std::int64_t mib = next_spin_value(value);
    if (mib > 0)
        tables.transposition.resize(mib);
}

// The engine searches with one thread whatever a GUI asks for.
void Engine::set_threads(std::istream& value) { next_spin_value(value); }

// Nothing reads it: a ponder move is printed whenever the search has one.
void Engine::set_ponder(std::istream& value) { ponder_option = next_check_value(value); }

void Engine::set_own_book(std::istream& value) { own_book = next_check_value(value); }

// The whole rest of the line names the file, so that paths with blanks work. A book that
// cannot be opened switches the book off without a word.
void Engine::set_own_book_path(std::istream& value) {
    const std::string path = rest_of_line(value);
    try {
        book.open(path);
    } catch (const std::logic_error&) {
        own_book = false;
    }
}

// Switching the limit off forgets the depth cap, so that switching it on again without a
// new UCI_Elo plays at full depth.
void Engine::set_limit_strength(std::istream& value) {
    if (next_check_value(value)) {
        analysis.limit_strength = true;
        return;
    }
    analysis.limit_strength = false;
    analysis.strength_depth = Analysis::UnlimitedStrengthDepth;
    analysis.strength_noise = 0;
}

void Engine::set_elo(std::istream& value) {
    const std::int64_t elo = next_spin_value(value);
    const StrengthSettings settings =
        strength_for_elo(elo, {analysis.strength_depth, analysis.strength_noise});
    analysis.elo = int(std::clamp<std::int64_t>(elo, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
    analysis.strength_depth = settings.depth;
    analysis.strength_noise = settings.noise;
}

// Changes only how castling is written: king onto own rook when on.
void Engine::set_chess960(std::istream& value) { chess960 = next_check_value(value); }

void Engine::set_multipv(std::istream& value) {
    analysis.set_multipv(clamp_multipv(next_spin_value(value)));
}

void Engine::set_move_overhead(std::istream& value) {
    tables.time.set_move_overhead(next_spin_value(value));
}

// Scales the clock values of later "go" commands.
void Engine::set_nodes_time(std::istream& value) {
    tables.time.set_nodes_time(next_spin_value(value));
}

void Engine::set_debug_option(std::istream& value) { set_debug(next_check_value(value)); }

// "debug on" or "debug off"; any other word changes nothing.
void Engine::switch_debug(std::istream& words) {
    const std::string word = next_word(words);
    if (word == "on")
        set_debug(true);
    else if (word == "off")
        set_debug(false);
}

void Engine::set_debug(bool on) {
    debug_enabled = on;
    analysis.set_debug_logs(on);
    if (on)
        debug_log.open();
    else
        debug_log.close();
}

}  // namespace korvane
