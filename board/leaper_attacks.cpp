#include "board/leaper_attacks.h"

namespace korvane {

namespace {

// A jump that wraps around the board edge lands on the far files; masking those files out
// after the shift drops exactly the jumps that left the board sideways. Jumps past rank 1
// or 8 fall out of the 64-bit word by themselves.
constexpr Bitboard knight_jumps(Bitboard b) {
    const Bitboard onto_not_a = ((b << 17) | (b >> 15)) & NotFileA;
    const Bitboard onto_not_h = ((b << 15) | (b >> 17)) & NotFileH;
    const Bitboard onto_not_ab = ((b << 10) | (b >> 6)) & NotFilesAB;
    const Bitboard onto_not_gh = ((b << 6) | (b >> 10)) & NotFilesGH;
    return onto_not_a | onto_not_h | onto_not_ab | onto_not_gh;
}

constexpr Bitboard king_steps(Bitboard b) {
    const Bitboard right = ((b << 1) | (b << 9) | (b >> 7)) & NotFileA;
    const Bitboard left = ((b >> 1) | (b >> 9) | (b << 7)) & NotFileH;
    return (b << 8) | (b >> 8) | right | left;
}

}  // namespace

LeaperAttacks::LeaperAttacks() {
    for (Square s = 0; s < 64; ++s) {
        knight[s] = knight_jumps(square_bb[s]);
        king[s] = king_steps(square_bb[s]);
    }
}

}  // namespace korvane
