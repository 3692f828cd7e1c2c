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
    // Ordinary moves and captures, nearly every move made, are handled here inline.
    void update_for_move(Move m) {
        if (m.code() != MoveCode::normal_move) {
            update_for_special_move(m);
            return;
        }
        const Square f = Square(m.word >> 6 & 63);
        const Square t = Square(m.word & 63);
        const Piece p = m.piece();
        const Piece x = m.capture();
        const auto& K = tables->piece_square;
        const auto& P = tables->pawn_square;
        const std::uint64_t piece_key = piece_keys.back() ^ K[p][f] ^ K[p][t] ^ K[x][t];
        const std::uint64_t pawn_key = pawn_keys.back() ^ P[p][f] ^ P[p][t] ^ P[x][t];
        piece_keys.push_back(piece_key);
        pawn_keys.push_back(pawn_key);
    }
    void pop() {
        piece_keys.pop_back();
        pawn_keys.pop_back();
    }

    // The Polyglot key of the position: piece part, castling, en passant and side.
    std::uint64_t full_key() const;
    // The same from the given state fields, for make, which has them at hand.
    std::uint64_t full_key(std::uint16_t castling_rights, Square en_passant, Side side) const {
        std::uint64_t key = piece_keys.back();
        if (castling_rights != 0)
            key ^= castling_part(castling_rights);
        if (en_passant != NoSquare)
            key ^= tables->en_passant[file_of(en_passant)];
        return key ^ std::uint64_t(side) * tables->side;
    }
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
    void reserve(std::size_t plies) {
        piece_keys.reserve(plies);
        pawn_keys.reserve(plies);
    }

private:
    // The null move, promotions, castling and en passant.
    void update_for_special_move(Move m);
    std::uint64_t castling_part(std::uint16_t castling_rights) const;

    const ChessPosition* position = nullptr;
    const KeyTables* tables = nullptr;
    std::vector<std::uint64_t> piece_keys{0};
    std::vector<std::uint64_t> pawn_keys{0};
};

}  // namespace korvane
