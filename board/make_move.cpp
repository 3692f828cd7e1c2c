#include "board/make_move.h"

#include <array>

namespace korvane {

namespace {

// Castling rights that survive a move from or to each square: a rook that moves or is
// captured on its square ends its right, and so does any piece moving from or to it.
constexpr std::array<std::uint16_t, 65> make_castling_keep() {
    std::array<std::uint16_t, 65> keep{};
    for (Square s = 0; s < 65; ++s)
        keep[s] = 0xFFFF;
    for (int file = 0; file < 8; ++file) {
        keep[file] = std::uint16_t(~(1u << file));
        keep[56 + file] = std::uint16_t(~(1u << (8 + file)));
    }
    return keep;
}

constexpr std::array<std::uint16_t, 65> CastlingKeep = make_castling_keep();

struct CastlingSquares {
    Square king_to;
    Square rook_to;
};

// The side is decided by the rook standing towards the h-file (from < to), so every
// Chess960 arrangement maps onto the standard destination squares.
constexpr CastlingSquares castling_squares(Square king_from, Square rook_from) {
    const Square base = king_from & 56;
    return king_from < rook_from ? CastlingSquares{base + 6, base + 5}
                                 : CastlingSquares{base + 2, base + 3};
}

void add(BoardPosition& b, Piece p, Square s, Bitboard& side_occupancy) {
    const Bitboard bit = square_bb[s];
    b.pieces[p] |= bit;
    b.squares[s] = p;
    side_occupancy |= bit;
}

void take(BoardPosition& b, Piece p, Square s, Bitboard& side_occupancy) {
    const Bitboard bit = square_bb[s];
    b.pieces[p] &= ~bit;
    b.squares[s] = no_piece;
    side_occupancy &= ~bit;
}

Bitboard& occupancy_of_side(BoardPosition& b, Side side) {
    return side == white ? b.white_occupancy : b.black_occupancy;
}

Square en_passant_victim(Square to, Side capturing_side) {
    return to + 8 - 16 * capturing_side;
}

}  // namespace

// Occupancies are kept up to date piece by piece instead of being recomputed from the
// twelve bitboards: the same sets for less work.
void board_make(BoardPosition& b, Move m) {
    const Side us = b.side_to_move;
    Bitboard& ours = occupancy_of_side(b, us);
    Bitboard& theirs = occupancy_of_side(b, us ^ 1);
    const Square f = m.from();
    const Square t = m.to();
    const Piece p = m.piece();
    const Piece x = m.capture();
    switch (m.code()) {
    case MoveCode::nullmove:
        break;
    case MoveCode::normal_move:
        if (x != no_piece)
            take(b, x, t, theirs);
        take(b, p, f, ours);
        add(b, p, t, ours);
        break;
    case MoveCode::promo_queen:
    case MoveCode::promo_rook:
    case MoveCode::promo_bishop:
    case MoveCode::promo_knight:
        if (x != no_piece)
            take(b, x, t, theirs);
        take(b, p, f, ours);
        add(b, m.promoted_piece(), t, ours);
        break;
    case MoveCode::castling: {
        // Both leave before either arrives, so king and rook may swap squares.
        const Piece rook_code = p - king + rook;
        const CastlingSquares to = castling_squares(f, t);
        take(b, p, f, ours);
        take(b, rook_code, t, ours);
        add(b, p, to.king_to, ours);
        add(b, rook_code, to.rook_to, ours);
        break;
    }
    case MoveCode::en_passant:
        take(b, x, en_passant_victim(t, us), theirs);
        take(b, p, f, ours);
        add(b, p, t, ours);
        break;
    }
    b.occupancy = b.white_occupancy | b.black_occupancy;
    b.side_to_move = us ^ 1;
}

void board_unmake(BoardPosition& b, Move m) {
    const Side us = b.side_to_move ^ 1;
    Bitboard& ours = occupancy_of_side(b, us);
    Bitboard& theirs = occupancy_of_side(b, us ^ 1);
    const Square f = m.from();
    const Square t = m.to();
    const Piece p = m.piece();
    const Piece x = m.capture();
    switch (m.code()) {
    case MoveCode::nullmove:
        break;
    case MoveCode::normal_move:
        take(b, p, t, ours);
        add(b, p, f, ours);
        if (x != no_piece)
            add(b, x, t, theirs);
        break;
    case MoveCode::promo_queen:
    case MoveCode::promo_rook:
    case MoveCode::promo_bishop:
    case MoveCode::promo_knight:
        take(b, m.promoted_piece(), t, ours);
        add(b, p, f, ours);
        if (x != no_piece)
            add(b, x, t, theirs);
        break;
    case MoveCode::castling: {
        const CastlingSquares to = castling_squares(f, t);
        const Piece rook_code = p - king + rook;
        take(b, p, to.king_to, ours);
        take(b, rook_code, to.rook_to, ours);
        add(b, p, f, ours);
        add(b, rook_code, t, ours);
        break;
    }
    case MoveCode::en_passant:
        take(b, p, t, ours);
        add(b, p, f, ours);
        add(b, x, en_passant_victim(t, us), theirs);
        break;
    }
    b.occupancy = b.white_occupancy | b.black_occupancy;
    b.side_to_move = us;
}

namespace {

// The square a double step passed over, when an enemy pawn beside the destination could
// capture onto it; otherwise none. Recording it only then keeps the key equal to the
// Polyglot key.
Square en_passant_after(const BoardPosition& b, Move m) {
    const Square f = m.from();
    const Square t = m.to();
    if (piece_kind(m.piece()) != pawn || (f > t ? f - t : t - f) != 16)
        return NoSquare;
    const Piece enemy_pawn = m.piece() ^ 8;
    const Bitboard beside = ((square_bb[t] & NotFileA) >> 1) | ((square_bb[t] & NotFileH) << 1);
    return (b.pieces[enemy_pawn] & beside) ? (f + t) / 2 : NoSquare;
}

}  // namespace

void make_move(ChessPosition& position, MoveEntry entry) {
    const Move m = entry.move;
    const Bitboard occupancy_before = position.board.occupancy;
    board_make(position.board, m);

    // The new state starts as a copy of the old one, in place.
    position.states.push_back(position.states.back());
    PositionState& next = position.states.back();
    std::uint16_t rights = next.castling_rights;
    const Piece p = m.piece();
    if (p == white_king)
        rights &= 0xFF00;
    else if (p == black_king)
        rights &= 0x00FF;
    rights &= CastlingKeep[m.from()] & CastlingKeep[m.to()];
    next.castling_rights = rights;

    const bool irreversible = piece_kind(p) == pawn || m.capture() != no_piece;
    next.halfmove_clock = irreversible ? 0 : std::uint16_t(next.halfmove_clock + 1);
    next.en_passant = en_passant_after(position.board, m);
    next.move = entry;
    next.in_check = m.gives_check();
    // The null move leaves every piece where it was, so the pins carry over unchanged.
    // Otherwise the squares that emptied or filled, plus both ends of the move (a capture
    // changes the piece on a square that stays occupied), are all that changed.
    if (m.word != 0) {
        const Bitboard changed = (occupancy_before ^ position.board.occupancy)
                                 | square_bb[m.from()] | square_bb[m.to()];
        position.update_pins_after_move(changed);
    }
    if (position.board.side_to_move == white)
        ++position.fullmove_number;

    position.keys.update_for_move(m);
    if (irreversible)
        position.key_history.push_back(0);
    position.key_history.push_back(position.keys.full_key());
    position.material.apply_move(m);
}

void unmake_move(ChessPosition& position) {
    const Move m = position.state().move.move;
    board_unmake(position.board, m);
    position.states.pop_back();
    if (position.board.side_to_move == black)
        --position.fullmove_number;
    position.keys.pop();
    position.key_history.pop_back();
    if (position.key_history.back() == 0)
        position.key_history.pop_back();
    position.material.undo_move(m);
}

bool is_repetition(const ChessPosition& position) {
    const std::vector<std::uint64_t>& history = position.key_history;
    const std::uint64_t current = history.back();
    for (std::size_t i = history.size() - 1; i-- > 0;) {
        if (history[i] == 0)
            return false;
        if (history[i] == current)
            return true;
    }
    return false;
}

}  // namespace korvane
