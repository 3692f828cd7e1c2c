#pragma once

// Reading the words of a command line. Words are separated by white space, so blanks before
// the first word do not count and the carriage return a Windows GUI may leave at the end of
// a line is not part of the last word.

#include <istream>
#include <string>

namespace korvane {

// The word that names the command; empty for a blank line.
std::string first_word(const std::string& line);

// The next word of the stream; empty when none is left.
std::string next_word(std::istream& words);

}  // namespace korvane
