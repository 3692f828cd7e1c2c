#pragma once

// Incremental position keys. The piece part of the key and the pawn key live on two
// stacks with one entry per state of the position, so unmake is a pop; the castling,
// en-passant and side parts are folded in only when the full key is asked for.

#include <cstdint>
#include <vector>

#include "board/key_tables.h"

namespace korvane {

class ChessPosition;

class KeyTracker {
public:
    // Set the tables and reset both stacks to the single entry 0.
    void bind(const KeyTables& tables);
    // Bind to a position and rebuild both stacks (one entry each) from its board.
    void init_from_board(const ChessPosition& position);

    // Push copies of both tops and change them for a move already made on the board.
    void update_for_move(Move m);
    void pop() {
        piece_keys.pop_back();
        pawn_keys.pop_back();
    }

    // The Polyglot key of the position: piece part, castling, en passant and side.
    std::uint64_t full_key() const;
    std::uint64_t piece_key() const { return piece_keys.back(); }
    std::uint64_t pawn_key() const { return pawn_keys.back(); }

    // Reading the stacks back is for copying positions and for tests.
    const std::vector<std::uint64_t>& piece_key_stack() const { return piece_keys; }
    const std::vector<std::uint64_t>& pawn_key_stack() const { return pawn_keys; }
    void copy_stacks_from(const KeyTracker& other) {
        piece_keys = other.piece_keys;
        pawn_keys = other.pawn_keys;
    }
    void set_position(const ChessPosition* p) { position = p; }

private:
    const ChessPosition* position = nullptr;
    const KeyTables* tables = nullptr;
    std::vector<std::uint64_t> piece_keys{0};
    std::vector<std::uint64_t> pawn_keys{0};
};

}  // namespace korvane
