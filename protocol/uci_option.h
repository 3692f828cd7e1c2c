#pragma once

// One UCI option, as the answer to "uci" announces it and "setoption" reads it. The engine
// keeps every option in one table of these, so that what a GUI is shown and what the
// engine accepts come from one place.

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

namespace korvane {

class Engine;

enum class OptionType : std::uint8_t {
    spin,
    check,
    string,
    combo,
};

// A "setoption" value as its option's type reads it; only the field of that type is set.
struct OptionValue {
    std::int64_t number = 0;  // spin
    bool on = false;          // check
    std::string text;         // string and combo
};

struct UciOption {
    std::string_view name;
    OptionType type;
    // The default, min and max are those announced. A GUI sends values in that range, but
    // the engine takes what it gets: each option's setter decides what it makes of a value
    // outside it (Hash ignores 0 and below, MultiPV clamps to MaxMultiPv).
    std::string_view default_value;
    std::int64_t min = 0;  // spin options only
    std::int64_t max = 0;
    // Null for an option that is accepted and has no effect.
    void (Engine::*apply)(const OptionValue& value) = nullptr;
    // A combo option's values, separated by single blanks.
    std::string_view values = {};
};

// "option name <name> type <type> default <default>", a spin option's range or a combo
// option's values ("var <value>" each) after it.
std::string option_line(const UciOption& option);

// The value of "setoption", read from the words after "value": a spin, check or combo value
// is the next word; a string value is the rest of the line after the blanks that follow "value",
// without trailing blanks, so that file names may contain blanks and a line from a Windows
// GUI loses its carriage return.
OptionValue read_option_value(OptionType type, std::istream& words);

}  // namespace korvane
