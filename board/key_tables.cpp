/*
 * Fills the key tables by copying slices of one flat random array, piece values first, then
 * castling, en passant and side.
 */
#include "board/key_tables.h"

namespace korvane {

namespace {

// Polyglot numbers its piece kinds black pawn 0, white pawn 1, black knight 2, ...
int polyglot_kind(Piece p) {
    const int kind = piece_kind(p);
    // Knights, kind 2, give 2 for black and 3 for white; the white king gives 11, so the last
    // piece index is 64 * 11 + 63 = 767, just below CastlingOffset.
    return piece_side(p) == white ? 2 * kind - 1 : 2 * kind - 2;
}

constexpr int CastlingOffset = 768;
constexpr int EnPassantOffset = 772;
constexpr int SideOffset = 780;

}  // namespace

KeyTables::KeyTables() : piece_square{}, pawn_square{}, castling{}, en_passant{}, side{} {
    for (Piece p = white_pawn; p <= black_king; ++p) {
        // These codes lie between the two colours and keep the zeros set by the initialiser list.
        if (p == 7 || p == 8)
            continue;
        for (Square s = 0; s < 64; ++s) {
            piece_square[p][s] = PolyglotRandom64[64 * polyglot_kind(p) + s];
            if (piece_kind(p) == pawn)
                pawn_square[p][s] = piece_square[p][s];
        }
    }
    for (int i = 0; i < 4; ++i)
        castling[i] = PolyglotRandom64[CastlingOffset + i];
    for (int file = 0; file < 8; ++file)
        en_passant[file] = PolyglotRandom64[EnPassantOffset + file];
    side = PolyglotRandom64[SideOffset];
}

}  // namespace korvane
