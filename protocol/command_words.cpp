/*
 * Splits text with stream extraction; a failed read leaves the word empty, which signals the end.
 */
#include "protocol/command_words.h"

#include <sstream>

namespace korvane {

std::string first_word(const std::string& line) {
    std::istringstream words(line);
    return next_word(words);
}

std::string next_word(std::istream& words) {
    std::string word;
    words >> word;
    return word;
}

}  // namespace korvane
