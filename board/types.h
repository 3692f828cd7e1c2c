#pragma once

// The vocabulary every other part of the engine speaks: squares, sides, piece codes,
// the packed move word and the move list. The numeric values are part of the contract:
// they are written into move words, hash entries and keys, and several computations
// rely on them (white = 1 selects the side key by multiplication; black piece codes are
// the white codes plus 8).

#include <cstdint>
#include <string>

namespace korvane {

// a1 = 0 ... h8 = 63, square = 8 * rank + file; 64 is "no square".
using Square = int;
inline constexpr Square NoSquare = 64;

constexpr int file_of(Square s) { return s & 7; }
constexpr int rank_of(Square s) { return s >> 3; }
constexpr Square make_square(int file, int rank) { return 8 * rank + file; }

// Square text "a1".."h8", "no_square" for 64; anything else throws.
std::string square_name(Square s);
// Text to square: exactly two characters, only the combined result is range-checked.
Square square_from_text(const std::string& text);

using Side = int;
inline constexpr Side black = 0;
inline constexpr Side white = 1;

// Piece codes: kind in bits 0-2 (1 pawn .. 6 king), bit 3 set for black.
using Piece = int;
enum PieceCode : int {
    no_piece = 0,
    white_pawn = 1,
    white_knight = 2,
    white_bishop = 3,
    white_rook = 4,
    white_queen = 5,
    white_king = 6,
    black_pawn = 9,
    black_knight = 10,
    black_bishop = 11,
    black_rook = 12,
    black_queen = 13,
    black_king = 14,
};
inline constexpr int PieceCodeCount = 15;

enum PieceKind : int { pawn = 1, knight = 2, bishop = 3, rook = 4, queen = 5, king = 6 };

constexpr int piece_kind(Piece p) { return p & 7; }
constexpr Side piece_side(Piece p) { return (p & 8) ? black : white; }
constexpr Piece make_piece(Side side, int kind) { return side == white ? kind : kind + 8; }

// Material values used by ordering, exchange evaluation and capture sorting (not by the
// evaluation, which has its own weights).
inline constexpr int AbsValueByKind[8] = {0, 100, 300, 300, 500, 900, 4000, 0};

int piece_value(Piece p);      // signed; throws for codes outside 0..6, 9..14
int piece_abs_value(Piece p);  // by kind; throws for kind 7
std::string piece_name(Piece p);

enum class MoveCode : std::uint8_t {
    nullmove = 0,
    normal_move = 1,
    promo_queen = 2,
    promo_rook = 3,
    promo_bishop = 4,
    promo_knight = 5,
    castling = 6,
    en_passant = 7,
};

constexpr bool is_promotion(MoveCode code) {
    return code >= MoveCode::promo_queen && code <= MoveCode::promo_knight;
}

// Move-ordering category, lower is tried first.
enum class xmove_t : std::uint8_t {
    hashtable_move = 0,
    mate_attack = 1,
    promotion = 2,
    good_capture = 3,
    killer = 4,
    checking_move = 5,
    castle = 6,
    counter_move = 7,
    losing_capture = 8,
    historical_move = 9,
    xnormal_move = 10,
    no_xmove_t = 11,
};

// A move packed into 32 bits:
//   bits  0-5   to       destination; for castling the square of the castling rook
//   bits  6-11  from     origin; for castling the king's square
//   bits 12-14  code     MoveCode
//   bit  15     check    set when the move gives check
//   bits 16-19  capture  code of the captured piece (the pawn for en passant), 0 if none
//   bits 20-23  piece    code of the moving piece (the pawn, for promotions)
//   bits 24-31  xcode    move-ordering category (xmove_t)
// The word 0 is "no move" and also the null move. Two moves are the same move when their
// low 24 bits agree: the ordering byte is scratch space, the check bit is not.
struct Move {
    std::uint32_t word = 0;

    constexpr Move() = default;
    constexpr explicit Move(std::uint32_t w) : word(w) {}
    constexpr Move(Square from, Square to, MoveCode code, Piece piece, Piece capture)
        : word(std::uint32_t(to) | std::uint32_t(from) << 6 | std::uint32_t(code) << 12
               | std::uint32_t(capture) << 16 | std::uint32_t(piece) << 20
               | std::uint32_t(xmove_t::xnormal_move) << 24) {}

    // A zero word reads its squares as "no square"; a non-zero word as the bits stand.
    constexpr Square to() const { return word ? Square(word & 63) : NoSquare; }
    constexpr Square from() const { return word ? Square(word >> 6 & 63) : NoSquare; }
    constexpr MoveCode code() const { return MoveCode(word >> 12 & 7); }
    constexpr bool gives_check() const { return word >> 15 & 1; }
    constexpr Piece capture() const { return Piece(word >> 16 & 15); }
    constexpr Piece piece() const { return Piece(word >> 20 & 15); }
    constexpr xmove_t xcode() const { return xmove_t(word >> 24); }

    // The piece a promotion puts on the board: piece + (6 - code).
    constexpr Piece promoted_piece() const { return piece() + 6 - int(code()); }

    constexpr void set_to(Square s) { word = (word & ~0x3Fu) | std::uint32_t(s); }
    constexpr void set_from(Square s) { word = (word & ~0xFC0u) | std::uint32_t(s) << 6; }
    constexpr void set_code(MoveCode c) { word = (word & ~0x7000u) | std::uint32_t(c) << 12; }
    constexpr void set_check(bool c) { word = (word & ~0x8000u) | std::uint32_t(c) << 15; }
    constexpr void set_capture(Piece p) { word = (word & ~0xF0000u) | std::uint32_t(p) << 16; }
    constexpr void set_piece(Piece p) { word = (word & ~0xF00000u) | std::uint32_t(p) << 20; }
    constexpr void set_xcode(xmove_t x) { word = (word & 0x00FFFFFFu) | std::uint32_t(x) << 24; }

    constexpr bool is_null() const { return word == 0; }
    // The low 16 bits, the part the transposition table keeps.
    constexpr std::uint16_t compact() const { return std::uint16_t(word); }

    friend constexpr bool operator==(Move a, Move b) {
        return ((a.word ^ b.word) & 0x00FFFFFFu) == 0;
    }
};

static_assert(sizeof(Move) == 4);

using CompactMove = std::uint16_t;

// A move with its ordering score, 64 bits: move word low, signed score high.
struct MoveEntry {
    Move move;
    std::int32_t score = 0;
};

static_assert(sizeof(MoveEntry) == 8);

inline constexpr int MaxMoves = 256;

// Generators append without a bound test, so every list has room for more moves than a
// chess position can have.
struct MoveList {
    int count = 0;
    MoveEntry entries[MaxMoves];

    void clear() { count = 0; }
    void push(Move m) { entries[count++] = MoveEntry{m, 0}; }
    MoveEntry* begin() { return entries; }
    MoveEntry* end() { return entries + count; }
    const MoveEntry* begin() const { return entries; }
    const MoveEntry* end() const { return entries + count; }
};

}  // namespace korvane
