// "setoption" and "debug": the option table, the options' effects, the strength limit and
// the debug logs.

#include <algorithm>
#include <stdexcept>
#include <string>

#include "protocol/command_words.h"
#include "protocol/engine.h"
#include "protocol/option_values.h"

namespace korvane {

// Announced in this order; SearchStyle and UCI_ShowWDL, additions of Korvane's own, come last,
// in the order they were added, so that the lines a GUI knows stay where they were. "Threads" comes
// right after Hash, where GUIs look for it. "Ponder" is announced for GUIs that look for it;
// nothing reads it, as a ponder move is printed whenever the search has one and "go ponder" works
// either way. Names are compared without regard to case, and no two are alike, so the order does
// not decide which option a "setoption" sets.
// clang-format off
const UciOption Engine::options[] = {
    {"Hash",              OptionType::spin,   "128",      6,    4096,  &Engine::set_hash},
    {"Threads",           OptionType::spin,   "1",        1,    MaxThreads, &Engine::set_threads},
    {"Ponder",            OptionType::check,  "true",     0,    0,     nullptr},
    {"OwnBook",           OptionType::check,  "false",    0,    0,     &Engine::set_own_book},
    {"UCI_LimitStrength", OptionType::check,  "false",    0,    0,     &Engine::set_limit_strength},
    {"UCI_Elo",           OptionType::spin,   "2600",     1500, 2600,  &Engine::set_elo},
    {"UCI_Chess960",      OptionType::check,  "false",    0,    0,     &Engine::set_chess960},
    {"MultiPV",           OptionType::spin,   "1",        1,    256,   &Engine::set_multipv},
    {"MoveOverhead",      OptionType::spin,   "100",      0,    5000,  &Engine::set_move_overhead},
    {"NodesTime",         OptionType::spin,   "0",        0,    10000, &Engine::set_nodes_time},
    {"Debug",             OptionType::check,  "false",    0,    0,     &Engine::set_debug_option},
    {"OwnBookPath",       OptionType::string, "book.bin", 0,    0,     &Engine::set_own_book_path},
    {"SearchStyle",       OptionType::combo,  "Classic",  0,    0,     &Engine::set_search_style,
     "Classic Modern"},
    {"UCI_ShowWDL",       OptionType::check,  "false",    0,    0,     &Engine::set_show_wdl},
};
// clang-format on

void Engine::write_option_lines(std::ostream& stream) {
    for (const UciOption& option : options)
        stream << option_line(option) << std::endl;
}

// "setoption name <name> value <value>". Without "name", with an unknown name or without
// "value" (case matters there) nothing changes.
void Engine::set_option(std::istream& words) {
    if (next_word(words) != "name")
        return;
    const std::string name = next_word(words);
    const auto option =
        std::find_if(std::begin(options), std::end(options),
                     [&](const UciOption& o) { return same_option_name(o.name, name); });
    if (option == std::end(options) || next_word(words) != "value")
        return;
    const OptionValue value = read_option_value(option->type, words);
    if (option->apply != nullptr)
        (this->*option->apply)(value);
}

// A size that cannot be had leaves the table as it was: the engine plays on with it.
void Engine::set_hash(const OptionValue& value) {
    if (value.number > 0)
        tables.transposition.resize(value.number);
}

// Values out of range are taken as the nearest end, malformed ones (read as 0) as 1. The
// threads are started now, not at "go", so that a search never waits for them.
void Engine::set_threads(const OptionValue& value) {
    const int wanted = int(std::clamp<std::int64_t>(value.number, 1, MaxThreads));
    const int started = analysis.set_thread_count(wanted);
    if (started < wanted)
        output.say("info string only " + std::to_string(started) + " of " + std::to_string(wanted)
                   + " threads could be started; searching with " + std::to_string(started));
}

void Engine::set_own_book(const OptionValue& value) { settings.own_book = value.on; }

// A book that cannot be opened switches the book off without a word.
void Engine::set_own_book_path(const OptionValue& value) {
    try {
        book.open(value.text);
    } catch (const std::logic_error&) {
        settings.own_book = false;
    }
}

// Switching the limit off forgets the depth cap, so that switching it on again without a
// new UCI_Elo plays at full depth.
void Engine::set_limit_strength(const OptionValue& value) {
    StrengthLimit limit = analysis.strength();
    limit.on = value.on;
    if (!value.on) {
        limit.depth = StrengthLimit::UnlimitedDepth;
        limit.noise = 0;
    }
    analysis.set_strength(limit);
}

void Engine::set_elo(const OptionValue& value) {
    analysis.set_strength(strength_for_elo(value.number, analysis.strength()));
}

// Classic is the engine's original search; Modern plays stronger. Takes effect at the next
// "go"; a value that names no style changes nothing.
void Engine::set_search_style(const OptionValue& value) {
    if (same_option_name(value.text, "Classic"))
        settings.search_style = SearchStyle::classic;
    else if (same_option_name(value.text, "Modern"))
        settings.search_style = SearchStyle::modern;
}

// Changes only what the score lines say; the search is the same either way.
void Engine::set_show_wdl(const OptionValue& value) { settings.show_wdl = value.on; }

// Changes only how castling is written: king onto own rook when on.
void Engine::set_chess960(const OptionValue& value) { settings.chess960 = value.on; }

void Engine::set_multipv(const OptionValue& value) {
    analysis.set_multipv(clamp_multipv(value.number));
}

void Engine::set_move_overhead(const OptionValue& value) {
    tables.time.set_move_overhead(value.number);
}

// Scales the clock values of later "go" commands.
void Engine::set_nodes_time(const OptionValue& value) { tables.time.set_nodes_time(value.number); }

void Engine::set_debug_option(const OptionValue& value) { set_debug(value.on); }

// "debug on" or "debug off"; any other word changes nothing.
void Engine::switch_debug(std::istream& words) {
    const std::string word = next_word(words);
    if (word == "on")
        set_debug(true);
    else if (word == "off")
        set_debug(false);
}

void Engine::set_debug(bool on) { output.set_debug(on); }

}  // namespace korvane
