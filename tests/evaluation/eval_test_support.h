#pragma once

// Shared helpers for the evaluation tests: square names and the colour-mirrored twin of a
// FEN, with the board tables, positions and case names of the common test support.

#include <cctype>
#include <sstream>
#include <string>

#include "board/types.h"
#include "tests/support/case_name.h"
#include "tests/support/positions.h"

namespace korvane::test {

inline Square sq(const char* text) { return Square(8 * (text[1] - '1') + (text[0] - 'a')); }

inline char swap_case(char c) {
    return std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c))
                                                       : char(std::toupper(c));
}

// Ranks flipped, colours and side to move swapped, castling and en passant mirrored.
inline std::string mirror_fen(const std::string& fen) {
    std::istringstream in(fen);
    std::string placement, side, castling, ep, rest;
    in >> placement >> side >> castling >> ep;
    std::getline(in, rest);
    std::string ranks[8];
    std::istringstream rank_stream(placement);
    for (auto& r : ranks)
        std::getline(rank_stream, r, '/');
    std::string mirrored;
    for (int i = 7; i >= 0; --i) {
        for (char c : ranks[i])
            mirrored += swap_case(c);
        if (i)
            mirrored += '/';
    }
    std::string castle = castling;
    if (castle != "-")
        for (char& c : castle)
            c = swap_case(c);
    if (ep != "-")
        ep[1] = ep[1] == '3' ? '6' : '3';
    return mirrored + (side == "w" ? " b " : " w ") + castle + " " + ep + rest;
}

}  // namespace korvane::test
