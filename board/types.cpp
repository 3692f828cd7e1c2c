/*
 * Turns squares into text and back, and piece codes into material values and names. The functions
 * keep no state between calls, and each throws std::logic_error for input it rejects.
 */
#include "board/types.h"

#include <iostream>
#include <stdexcept>

namespace korvane {

std::string square_name(Square s) {
    // As unsigned, a negative square becomes huge, so one comparison rejects both ends; 64 passes
    // for the next test.
    if (unsigned(s) > 64u)
        throw std::logic_error("Square::name()const msquare=" + std::to_string(s));
    if (s == NoSquare)
        return "no_square";
    return {char('a' + file_of(s)), char('1' + rank_of(s))};
}

Square square_from_text(const std::string& text) {
    if (text.size() != 2)
        throw std::logic_error("Square::Square(string)  size() error");
    const int file = std::int8_t(text[0] - 'a');
    const int rank = std::int8_t(text[1] - '1');
    // "e4" gives file 4 and rank 3, so 8 * 3 + 4 = 28.
    const int s = 8 * rank + file;
    if (unsigned(s) > 63u)
        throw std::logic_error("Square::Square(string)  out of range");
    return s;
}

int piece_value(Piece p) {
    static constexpr int WhiteValues[7] = {0, 100, 300, 300, 500, 900, 4000};
    if (p >= 0 && p <= 6)
        return WhiteValues[p];
    // Subtracting 8 maps a black code to its white twin: 13 becomes 5, giving -900.
    if (p >= 9 && p <= 14)
        return -WhiteValues[p - 8];
    std::cout << "Piece: " << p << std::endl;
    throw std::logic_error("Piece::value out of range");
}

int piece_abs_value(Piece p) {
    if (piece_kind(p) == 7)
        throw std::logic_error("Piece::abs_value out of range:");
    return AbsValueByKind[piece_kind(p)];
}

std::string piece_name(Piece p) {
    static const char* const Names[15] = {
        "no piece",     "white pawn",   "white knight", "white bishop", "white rook",
        "white queen",  "white king",   nullptr,        nullptr,        "black pawn",
        "black knight", "black bishop", "black rook",   "black queen",  "black king",
    };
    // Codes 7 and 8 hold null, which must not reach the std::string constructor.
    if (p < 0 || p > 14 || !Names[p])
        throw std::logic_error("Piece::unknown piece");
    return Names[p];
}

}  // namespace korvane
