#include "protocol/go_request.h"

#include <algorithm>
#include <limits>

namespace korvane {

namespace {

// A "mate" in more moves than this is no cap at all: the search's own depth limit is far
// below it.
constexpr std::int64_t LargestMateMoves = 1'000'000;

std::int32_t low_32_bits(std::int64_t value) {
    return std::int32_t(std::uint32_t(std::uint64_t(value)));
}

// Words that take a 32-bit argument, and where the argument goes.
using Field = std::optional<std::int32_t> GoRequest::*;
struct ShortNumberWord {
    const char* word;
    Field field;
};
constexpr ShortNumberWord ShortNumberWords[] = {
    {"wtime", &GoRequest::wtime},       {"btime", &GoRequest::btime},
    {"winc", &GoRequest::winc},         {"binc", &GoRequest::binc},
    {"movetime", &GoRequest::movetime}, {"movestogo", &GoRequest::movestogo},
    {"depth", &GoRequest::depth_limit},
};

// Reads the next number; answers false when the line cannot be read any further.
bool read_number(std::istream& words, std::int64_t& value) {
    value = 0;
    words >> value;
    return !words.fail();
}

// The words with a 32-bit argument; answers false when `word` is not one of them.
bool read_number_word(std::istream& words,
                      const std::string& word,
                      GoRequest& request,
                      bool& more) {
    for (const ShortNumberWord& number_word : ShortNumberWords) {
        if (word != number_word.word)
            continue;
        std::int64_t value = 0;
        more = read_number(words, value);
        request.*number_word.field = low_32_bits(value);
        return true;
    }
    return false;
}

// "mate 0" and below ask for nothing.
bool read_mate(std::istream& words, GoRequest& request) {
    std::int64_t value = 0;
    const bool more = read_number(words, value);
    const std::int32_t moves = low_32_bits(value);
    if (moves > 0) {
        request.mate_search = true;
        request.depth_limit = std::int32_t(2 * std::min<std::int64_t>(moves, LargestMateMoves));
    }
    return more;
}

void read_search_moves(std::istream& words, GoRequest& request) {
    request.has_search_moves = true;
    std::string text;
    while (words >> text)
        request.search_moves.push_back(text);
}

// Reads the argument of `word`, if it takes one. Answers false when the reading of the line
// ends here: an unknown word, a number that could not be read, or the moves of
// "searchmoves", which take the rest of the line.
bool read_go_word(std::istream& words, const std::string& word, GoRequest& request) {
    bool more = true;
    if (read_number_word(words, word, request, more))
        return more;
    if (word == "nodes") {
        std::int64_t value = 0;
        more = read_number(words, value);
        request.node_limit = value;
        return more;
    }
    if (word == "mate")
        return read_mate(words, request);
    if (word == "infinite")
        request.infinite = true;
    else if (word == "ponder")
        request.ponder = true;
    else if (word == "searchmoves")
        read_search_moves(words, request);
    return word == "infinite" || word == "ponder";
}

}  // namespace

GoRequest read_go_request(std::istream& words) {
    GoRequest request;
    std::string word;
    while (words >> word && read_go_word(words, word, request)) {
    }
    return request;
}

}  // namespace korvane
