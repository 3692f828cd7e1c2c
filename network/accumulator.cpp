/*
 * Builds the two rows of hidden-layer sums from a whole board, or carries them across one move by
 * adding and subtracting only the weight rows that changed. input_change describes the move as men
 * and squares without reference to a view, and update then looks the same men up once for each
 * side. Its source accumulator is only read, so the sums from before the move survive it.
 */
#include "network/accumulator.h"

#include <algorithm>
#include <cstddef>

#include "board/make_move.h"
#include "network/embedded_network.h"
#include "network/features.h"

namespace korvane::network {

namespace {

using Row = std::int16_t[HiddenSize];
using Man = InputChange::Man;

const std::int16_t* weights_of(Side view, Man man) {
    // The same man has a different row in each view: a white man of kind 1 on square 12 is input
    // 12 for White, but 384 + (12 ^ 56) = 436 for Black.
    const int index = input_index(view, Piece(man.piece), Square(man.square));
    return EmbeddedInputWeights + std::size_t(index) * HiddenSize;
}

// Each update is one pass over the row with the weight rows it needs, so that the compiler
// turns it into vector adds of 16-bit words and the row is loaded and stored once. The sums
// are taken in int and narrowed back: the bounds make that exact.
void add_remove(const Row& in, Row& out, const std::int16_t* add, const std::int16_t* remove) {
    for (int i = 0; i < HiddenSize; ++i)
        out[i] = std::int16_t(in[i] + add[i] - remove[i]);
}

void add_remove_two(const Row& in,
                    Row& out,
                    const std::int16_t* add,
                    const std::int16_t* remove0,
                    const std::int16_t* remove1) {
    for (int i = 0; i < HiddenSize; ++i)
        out[i] = std::int16_t(in[i] + add[i] - remove0[i] - remove1[i]);
}

void add_two_remove_two(const Row& in,
                        Row& out,
                        const std::int16_t* add0,
                        const std::int16_t* add1,
                        const std::int16_t* remove0,
                        const std::int16_t* remove1) {
    for (int i = 0; i < HiddenSize; ++i)
        out[i] = std::int16_t(in[i] + add0[i] + add1[i] - remove0[i] - remove1[i]);
}

void add_row(Row& row, const std::int16_t* weights) {
    for (int i = 0; i < HiddenSize; ++i)
        row[i] = std::int16_t(row[i] + weights[i]);
}

Man man(Piece piece, Square square) { return Man{std::uint8_t(piece), std::uint8_t(square)}; }

}  // namespace

InputChange input_change(Move m) {
    InputChange change;
    const MoveCode code = m.code();
    // Both counts are still zero here, which update takes as a plain copy.
    if (m.is_null() || code == MoveCode::nullmove)
        return change;
    const Piece piece = m.piece();
    const Square from = m.from();
    const Square to = m.to();
    if (code == MoveCode::castling) {
        const Piece rook_piece = piece - king + rook;
        // For castling `to` is the rook's own square, so the landing squares have to be worked
        // out. If a man lands where it started, its row is added and subtracted once each and
        // cancels out.
        const CastlingSquares squares = castling_squares(from, to);
        change.removed[0] = man(piece, from);
        change.removed[1] = man(rook_piece, to);
        change.added[0] = man(piece, squares.king_to);
        change.added[1] = man(rook_piece, squares.rook_to);
        change.removed_count = 2;
        change.added_count = 2;
        return change;
    }
    change.removed[0] = man(piece, from);
    change.removed_count = 1;
    change.added[0] = man(is_promotion(code) ? m.promoted_piece() : piece, to);
    change.added_count = 1;
    // Tested before the ordinary capture because the victim does not stand on `to`: a white pawn
    // going from e5 to d6 takes the pawn on d5.
    if (code == MoveCode::en_passant)
        change.removed[change.removed_count++] =
            man(m.capture(), en_passant_victim(to, piece_side(piece)));
    else if (m.capture() != no_piece)
        change.removed[change.removed_count++] = man(m.capture(), to);
    return change;
}

void refresh(Accumulator& accumulator, const BoardPosition& board) {
    for (Side view : {black, white}) {
        Row& row = accumulator.values[view];
        // Starting from the biases overwrites whatever the row held, so the accumulator may come
        // in uninitialised.
        std::copy_n(EmbeddedHiddenBiases, HiddenSize, row);
        for (Piece piece = white_pawn; piece <= black_king; ++piece) {
            for (Bitboard b = board.pieces[piece]; b;)
                add_row(row, weights_of(view, man(piece, pop_lowest(b))));
        }
    }
}

void update(const Accumulator& before, Accumulator& after, const InputChange& change) {
    for (Side view : {black, white}) {
        const Row& in = before.values[view];
        Row& out = after.values[view];
        const Man* added = change.added;
        const Man* removed = change.removed;
        // The tests rely on the count pairs input_change produces, as removed/added: 0/0 for a
        // null move, 1/1 without a capture, 2/1 with one, 2/2 for castling. A new kind of change
        // with another pair, such as 1/2, needs its own branch.
        if (change.added_count == 0)
            std::copy_n(in, HiddenSize, out);
        else if (change.removed_count == 1)
            add_remove(in, out, weights_of(view, added[0]), weights_of(view, removed[0]));
        else if (change.added_count == 1)
            add_remove_two(in, out, weights_of(view, added[0]), weights_of(view, removed[0]),
                           weights_of(view, removed[1]));
        else
            add_two_remove_two(in, out, weights_of(view, added[0]), weights_of(view, added[1]),
                               weights_of(view, removed[0]), weights_of(view, removed[1]));
    }
}

}  // namespace korvane::network
