#pragma once

// The hidden layer's input sums of a position, kept up to date move by move. Each row is one
// view: the bias plus the weights of the inputs that view sees active. A move changes at
// most four inputs per view, so updating costs a few passes over the rows where a refresh
// from the board costs one per man.
//
// Rows are 16-bit: the bounds in network_layout.h keep every sum inside that range, so an
// update and a refresh of the same position give equal rows, on every build.

#include <cstdint>

#include "board/board_position.h"
#include "board/types.h"
#include "network/network_layout.h"

namespace korvane::network {

struct Accumulator {
    // Indexed by Side: values[white] is White's view.
    alignas(64) std::int16_t values[2][HiddenSize];

    friend bool operator==(const Accumulator&, const Accumulator&) = default;
};

// The men a move takes off squares and puts on squares: castling moves two and adds two
// (king and rook), a capture removes the victim as well, a promotion replaces the pawn with
// the new piece. The null move changes nothing.
struct InputChange {
    struct Man {
        std::uint8_t piece = 0;
        std::uint8_t square = 0;
    };
    Man removed[2];
    Man added[2];
    std::uint8_t removed_count = 0;
    std::uint8_t added_count = 0;
};

// The change of a move as make_move plays it (castling as the king taking its own rook).
InputChange input_change(Move m);

// Both rows from the placement alone.
void refresh(Accumulator& accumulator, const BoardPosition& board);
// `after` becomes `before` with the change applied. The two may not be the same object.
void update(const Accumulator& before, Accumulator& after, const InputChange& change);

}  // namespace korvane::network
