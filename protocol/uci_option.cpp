/*
 * Turns an option's table entry into its announcement line, and the words of a "setoption" into a
 * typed value. Both switch on OptionType, so a new type needs a case in type_name and in
 * read_option_value.
 */
#include "protocol/uci_option.h"

#include "protocol/command_words.h"
#include "protocol/option_values.h"

namespace korvane {

namespace {

std::string_view type_name(OptionType type) {
    switch (type) {
    case OptionType::spin: return "spin";
    case OptionType::check: return "check";
    case OptionType::string: return "string";
    case OptionType::combo: return "combo";
    }
    return "";
}

std::string rest_of_line(std::istream& words) {
    std::string text;
    std::getline(words >> std::ws, text);
    // When nothing follows the blanks, text is empty and end is npos, so the result is empty. For
    // "a b \r" end is 2 and three characters stay.
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

}  // namespace

std::string option_line(const UciOption& option) {
    std::string line = "option name " + std::string(option.name);
    line += " type " + std::string(type_name(option.type));
    // An empty default leaves this part ending in a blank.
    line += " default " + std::string(option.default_value);
    if (option.type == OptionType::spin)
        line += " min " + std::to_string(option.min) + " max " + std::to_string(option.max);
    if (option.type == OptionType::combo) {
        std::string_view rest = option.values;
        while (!rest.empty()) {
            // For "x y" blank is 1: "x" is written and "y" remains. Then blank is npos, substr
            // takes all of "y", and the emptied rest ends the loop.
            const std::size_t blank = rest.find(' ');
            line += " var " + std::string(rest.substr(0, blank));
            rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
        }
    }
    return line;
}

OptionValue read_option_value(OptionType type, std::istream& words) {
    OptionValue value;
    switch (type) {
    case OptionType::spin: value.number = read_spin_value(next_word(words)); break;
    case OptionType::check: value.on = read_check_value(next_word(words)); break;
    case OptionType::string: value.text = rest_of_line(words); break;
    case OptionType::combo: value.text = next_word(words); break;
    }
    return value;
}

}  // namespace korvane
