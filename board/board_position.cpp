/*
 * Reads the placement and side fields of a FEN text into the piece bitboards and the square array.
 * One cursor walks the placement word and each piece letter goes through place_checked; the three
 * occupancies are rebuilt only at the end, because put_piece does not update them. A throw
 * therefore leaves them empty, even when men are already on the board.
 */
#include "board/board_position.h"

#include <cstdio>
#include <stdexcept>

#include "board/fen_placement.h"

namespace korvane {

namespace {

std::string hex_code(char c) {
    char buffer[8];
    // Without the unsigned char cast a negative char would sign-extend: byte e9 would become
    // ffffffe9.
    std::snprintf(buffer, sizeof buffer, "%x", unsigned(static_cast<unsigned char>(c)));
    return buffer;
}

std::string first_word(const std::string& text, std::size_t& end) {
    const std::size_t begin = text.find_first_not_of(" \t\r\n\f\v");
    if (begin == std::string::npos) {
        // With no word left, end is still a valid start for substr.
        end = text.size();
        return {};
    }
    end = text.find_first_of(" \t\r\n\f\v", begin);
    if (end == std::string::npos)
        end = text.size();
    return text.substr(begin, end - begin);
}

}  // namespace

void BoardPosition::clear() { *this = BoardPosition{}; }

// Only the cursor is tested, not rank lengths: a short rank shifts the pieces after it,
// but nothing is ever written off the board.
void BoardPosition::fen(const std::string& text) {
    clear();
    std::size_t placement_end = 0;
    const std::string placement = first_word(text, placement_end);
    // Text starts at a8 = 56. A full rank adds eight and '/' takes off sixteen: 56, 64, 48 = a7.
    int cursor = 56;
    int characters_read = 0;
    for (const char c : placement) {
        if (c >= '1' && c <= '8') {
            cursor += c - '0';
        } else if (c == '/') {
            cursor -= 16;
        } else {
            const Piece p = piece_from_letter(c);
            if (p == no_piece)
                throw std::logic_error("BoardPosition::fen(" + text + ") \nunkown piece 0x"
                                       + hex_code(c));
            // An over-long rank followed by '/' can bring the cursor back onto a square
            // already filled; two men on one square would break the board's invariant.
            if (cursor > 63 || squares[cursor] != no_piece)
                throw std::logic_error("BoardPosition::fen(" + text + ")    syntax error");
            place_checked(p, cursor);
            ++cursor;
        }
        ++characters_read;
        // A full first rank rests at 64 until its '/', and needs at most eight characters to get
        // there.
        if (cursor < 0 || (cursor > 63 && characters_read > 8))
            throw std::logic_error("BoardPosition::fen(" + text + ")    syntax error");
    }
    std::size_t side_end = 0;
    const std::string side = first_word(text.substr(placement_end), side_end);
    // Any word but "w", or none, gives black.
    side_to_move = side == "w" ? white : black;
    recompute_occupancies();
}

void BoardPosition::place_checked(Piece p, Square s) {
    if (p == white_pawn && (s < 8 || s > 55))
        throw std::logic_error("BoardPosition::fen   error: white pawn on wrong square");
    if (p == black_pawn && (s < 8 || s > 55))
        throw std::logic_error("BoardPosition::fen   error: black pawn on wrong square");
    // Placed before the king tests, so that their count includes this man.
    put_piece(p, s);
    if (p == white_king && more_than_one(pieces[white_king]))
        throw std::logic_error("BoardPosition::fen   error: too many white kings");
    if (p == black_king && more_than_one(pieces[black_king]))
        throw std::logic_error("BoardPosition::fen   error: too many black kings");
}

}  // namespace korvane
