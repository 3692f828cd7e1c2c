/*
 * Maps piece letters to codes by a switch and writes a square array in one pass, holding back
 * empty squares as a count until a piece or the end of the rank forces the digit out.
 */
#include "board/fen_placement.h"

namespace korvane {

Piece piece_from_letter(char c) {
    switch (c) {
    case 'P': return white_pawn;
    case 'N': return white_knight;
    case 'B': return white_bishop;
    case 'R': return white_rook;
    case 'Q': return white_queen;
    case 'K': return white_king;
    case 'p': return black_pawn;
    case 'n': return black_knight;
    case 'b': return black_bishop;
    case 'r': return black_rook;
    case 'q': return black_queen;
    case 'k': return black_king;
    default: return no_piece;
    }
}

std::string fen_placement(const Piece (&squares)[64]) {
    std::string text;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const Piece p = squares[make_square(file, rank)];
            if (p == no_piece) {
                ++empty;
                continue;
            }
            // A rank with only a white king on file e counts 4, writes it before the letter, then
            // ends as 4K3.
            if (empty)
                text += char('0' + empty);
            empty = 0;
            text += piece_letter(p);
        }
        if (empty)
            text += char('0' + empty);
        if (rank)
            text += '/';
    }
    return text;
}

}  // namespace korvane
