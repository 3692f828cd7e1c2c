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

// The fields of a move that is not the null move, read without the null-move test of the
// Move accessors.
struct MoveFields {
    Square from;
    Square to;
    MoveCode code;
    Piece piece;
    Piece capture;

    explicit MoveFields(Move m)
        : from(Square(m.word >> 6 & 63)),
          to(Square(m.word & 63)),
          code(MoveCode(m.word >> 12 & 7)),
          piece(Piece(m.word >> 20 & 15)),
          capture(Piece(m.word >> 16 & 15)) {}
};

// A special move (promotion, castling, en passant) is a set of squares toggled in piece
// bitboards, and toggles are their own inverse: make and unmake apply the same ones and
// differ only in the square array. The mover's and the other side's occupancy change by
// the returned sets.
struct OccupancyChange {
    Bitboard own = 0;
    Bitboard other = 0;
};

OccupancyChange toggle_special(BoardPosition& b, const MoveFields& m, Side us) {
    Bitboard* pieces = b.pieces;
    const Bitboard from = square_bb[m.from];
    const Bitboard to = square_bb[m.to];
    OccupancyChange change;
    if (m.code == MoveCode::castling) {
        const CastlingSquares squares = castling_squares(m.from, m.to);
        const Bitboard king_change = from ^ square_bb[squares.king_to];
        const Bitboard rook_change = to ^ square_bb[squares.rook_to];
        pieces[m.piece] ^= king_change;
        pieces[m.piece - king + rook] ^= rook_change;
        change.own = king_change ^ rook_change;
    } else if (m.code == MoveCode::en_passant) {
        const Bitboard victim = square_bb[en_passant_victim(m.to, us)];
        pieces[m.piece] ^= from | to;
        pieces[m.capture] ^= victim;
        change.own = from | to;
        change.other = victim;
    } else {
        pieces[m.piece] ^= from;
        pieces[m.piece + 6 - int(m.code)] ^= to;
        change.own = from | to;
        if (m.capture != no_piece) {
            pieces[m.capture] ^= to;
            change.other = to;
        }
    }
    const Bitboard white_change = us == white ? change.own : change.other;
    const Bitboard black_change = us == white ? change.other : change.own;
    b.white_occupancy ^= white_change;
    b.black_occupancy ^= black_change;
    b.occupancy = b.white_occupancy | b.black_occupancy;
    return change;
}

// A word with the null-move code but other fields set (move text from an empty square)
// leaves the board as it is.
void make_special(BoardPosition& b, const MoveFields& f, Side us) {
    if (f.code == MoveCode::nullmove)
        return;
    toggle_special(b, f, us);
    Piece* squares = b.squares;
    if (f.code == MoveCode::castling) {
        // Both leave before either arrives, so king and rook may swap squares.
        const CastlingSquares to = castling_squares(f.from, f.to);
        squares[f.from] = no_piece;
        squares[f.to] = no_piece;
        squares[to.king_to] = f.piece;
        squares[to.rook_to] = f.piece - king + rook;
    } else if (f.code == MoveCode::en_passant) {
        squares[en_passant_victim(f.to, us)] = no_piece;
        squares[f.from] = no_piece;
        squares[f.to] = f.piece;
    } else {
        squares[f.from] = no_piece;
        squares[f.to] = f.piece + 6 - int(f.code);
    }
}

void unmake_special(BoardPosition& b, const MoveFields& f, Side us) {
    if (f.code == MoveCode::nullmove)
        return;
    toggle_special(b, f, us);
    Piece* squares = b.squares;
    if (f.code == MoveCode::castling) {
        const CastlingSquares to = castling_squares(f.from, f.to);
        squares[to.king_to] = no_piece;
        squares[to.rook_to] = no_piece;
        squares[f.from] = f.piece;
        squares[f.to] = f.piece - king + rook;
    } else if (f.code == MoveCode::en_passant) {
        squares[f.to] = no_piece;
        squares[f.from] = f.piece;
        squares[en_passant_victim(f.to, us)] = f.capture;
    } else {
        squares[f.from] = f.piece;
        squares[f.to] = f.capture;
    }
}

// Ordinary moves and captures are nearly every move made, so they take a short path of
// their own. Clearing the captured piece's bit needs no test: the bitboard of code 0 is
// empty and stays so.
inline void make_on_board(BoardPosition& b, const MoveFields& f, Side us) {
    if (f.code != MoveCode::normal_move) {
        make_special(b, f, us);
        return;
    }
    const Bitboard from = square_bb[f.from];
    const Bitboard to = square_bb[f.to];
    b.pieces[f.piece] ^= from | to;
    b.pieces[f.capture] &= ~to;
    b.squares[f.from] = no_piece;
    b.squares[f.to] = f.piece;
    if (us == white) {
        b.white_occupancy ^= from | to;
        b.black_occupancy &= ~to;
    } else {
        b.black_occupancy ^= from | to;
        b.white_occupancy &= ~to;
    }
    b.occupancy = b.white_occupancy | b.black_occupancy;
}

inline void unmake_on_board(BoardPosition& b, const MoveFields& f, Side us) {
    if (f.code != MoveCode::normal_move) {
        unmake_special(b, f, us);
        return;
    }
    const Bitboard from = square_bb[f.from];
    const Bitboard to = square_bb[f.to];
    // All ones when a piece was captured, else nothing: code 0 must stay empty.
    const Bitboard captured = to & (Bitboard(0) - Bitboard(f.capture != no_piece));
    b.pieces[f.piece] ^= from | to;
    b.pieces[f.capture] |= captured;
    b.squares[f.from] = f.piece;
    b.squares[f.to] = f.capture;
    if (us == white) {
        b.white_occupancy ^= from | to;
        b.black_occupancy |= captured;
    } else {
        b.black_occupancy ^= from | to;
        b.white_occupancy |= captured;
    }
    b.occupancy = b.white_occupancy | b.black_occupancy;
}

}  // namespace

void board_make(BoardPosition& b, Move m) {
    const Side us = b.side_to_move;
    b.side_to_move = us ^ 1;
    if (m.word != 0)
        make_on_board(b, MoveFields(m), us);
}

void board_unmake(BoardPosition& b, Move m) {
    const Side us = b.side_to_move ^ 1;
    b.side_to_move = us;
    if (m.word != 0)
        unmake_on_board(b, MoveFields(m), us);
}

namespace {

// Castling rights a king move keeps, by piece code: a king that moves ends both of its
// side's rights.
constexpr std::array<std::uint16_t, PieceCodeCount> make_king_keep() {
    std::array<std::uint16_t, PieceCodeCount> keep{};
    for (Piece p = 0; p < PieceCodeCount; ++p)
        keep[p] = 0xFFFF;
    keep[white_king] = 0xFF00;
    keep[black_king] = 0x00FF;
    return keep;
}

constexpr std::array<std::uint16_t, PieceCodeCount> KingKeep = make_king_keep();

// The square a double step passed over, when an enemy pawn beside the destination could
// capture onto it; otherwise none. Recording it only then keeps the key equal to the
// Polyglot key.
Square en_passant_after(const BoardPosition& b, const MoveFields& m) {
    const int distance = m.from > m.to ? m.from - m.to : m.to - m.from;
    if (piece_kind(m.piece) != pawn || distance != 16)
        return NoSquare;
    const Bitboard to = square_bb[m.to];
    const Bitboard beside = ((to & NotFileA) >> 1) | ((to & NotFileH) << 1);
    return (b.pieces[m.piece ^ 8] & beside) ? (m.from + m.to) / 2 : NoSquare;
}

// The keys, the key history and the fullmove number follow every move, the null move
// included.
void record_keys(ChessPosition& position, Move m, bool irreversible) {
    const Side side = position.board.side_to_move;
    if (side == white)
        ++position.fullmove_number;
    position.keys.update_for_move(m);
    if (irreversible)
        position.key_history.push_back(0);
    const PositionState& state = position.states.back();
    position.key_history.push_back(
        position.keys.full_key(state.castling_rights, state.en_passant, side));
}

// The pieces stay where they were, so the new state differs from the old only in the
// cleared en-passant square, the clock and the move; no separator is recorded.
void make_null_move(ChessPosition& position, MoveEntry entry) {
    board_make(position.board, entry.move);
    position.states.push_back(position.states.back());
    PositionState& next = position.states.back();
    next.halfmove_clock = std::uint16_t(next.halfmove_clock + 1);
    next.en_passant = NoSquare;
    next.move = entry;
    next.in_check = 0;
    record_keys(position, entry.move, false);
}

}  // namespace

void make_move(ChessPosition& position, MoveEntry entry) {
    const Move m = entry.move;
    if (m.word == 0) {
        make_null_move(position, entry);
        return;
    }
    const MoveFields f(m);
    BoardPosition& board = position.board;
    const Bitboard occupancy_before = board.occupancy;
    const Side us = board.side_to_move;
    board.side_to_move = us ^ 1;
    make_on_board(board, f, us);

    // The new state starts as a copy of the old one, in place.
    position.states.push_back(position.states.back());
    PositionState& next = position.states.back();
    next.castling_rights &= KingKeep[f.piece] & CastlingKeep[f.from] & CastlingKeep[f.to];
    const bool irreversible = piece_kind(f.piece) == pawn || f.capture != no_piece;
    next.halfmove_clock = irreversible ? 0 : std::uint16_t(next.halfmove_clock + 1);
    next.en_passant = en_passant_after(board, f);
    next.move = entry;
    next.in_check = m.gives_check();
    // The squares that emptied or filled, plus both ends of the move (a capture changes
    // the piece on a square that stays occupied), are all that changed.
    const Bitboard changed =
        (occupancy_before ^ board.occupancy) | square_bb[f.from] | square_bb[f.to];
    position.update_pins_after_move(changed);

    record_keys(position, m, irreversible);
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
