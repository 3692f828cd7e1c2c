#pragma once

// Shared helpers for the evaluation tests: the board tables (built once), positions from
// FEN, and the colour-mirrored twin of a FEN.

#include <cctype>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "board/board_tables.h"
#include "board/chess_position.h"

namespace korvane::test {

inline const BoardTables& board_tables() {
    static const auto tables = std::make_unique<BoardTables>();
    return *tables;
}

inline std::unique_ptr<ChessPosition> position_from(const std::string& fen) {
    auto position = std::make_unique<ChessPosition>(board_tables());
    position->fen(fen);
    return position;
}

// Names each case of a parameter table after its `name` field.
struct CaseName {
    template <class T>
    std::string operator()(const testing::TestParamInfo<T>& param_info) const {
        return param_info.param.name;
    }
};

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
