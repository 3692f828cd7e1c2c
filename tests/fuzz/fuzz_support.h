#pragma once

// Shared pieces of the libFuzzer targets: a failure that libFuzzer records as a crash (with
// the message that says which invariant broke), and the comparison of a position with one
// rebuilt from its own FEN text.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "board/board_tables.h"
#include "board/chess_position.h"
#include "board/make_move.h"
#include "board/move_generation.h"
#include "board/move_text.h"
#include "tests/support/positions.h"

namespace korvane::fuzz {

using test::legal_moves;

// libFuzzer saves the input of any abort as a crash reproducer.
[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::abort();
}

inline void require(bool condition, const std::string& what) {
    if (!condition)
        fail(what);
}

// True when the side that has just moved left its own king attacked.
inline bool mover_king_exposed(const ChessPosition& position) {
    const Side mover = position.side_to_move() ^ 1;
    return position.attackers_of(position.king_square(mover), mover ^ 1) != 0;
}

// The first field in which two positions differ, or empty when they agree on the
// placement and on every field derived from it.
inline std::string first_difference(const ChessPosition& a, const ChessPosition& b) {
    const PositionState& x = a.state();
    const PositionState& y = b.state();
    const std::pair<const char*, bool> fields[] = {
        {"board", std::equal(std::begin(a.board.squares), std::end(a.board.squares),
                             std::begin(b.board.squares))},
        {"white occupancy", a.board.white_occupancy == b.board.white_occupancy},
        {"black occupancy", a.board.black_occupancy == b.board.black_occupancy},
        {"occupancy", a.occupancy() == b.occupancy()},
        {"side to move", a.side_to_move() == b.side_to_move()},
        {"pinned", x.pinned == y.pinned},
        {"discoverers", x.discoverers == y.discoverers},
        {"white king rays", x.white_king_rays == y.white_king_rays},
        {"black king rays", x.black_king_rays == y.black_king_rays},
        {"white king", x.white_king == y.white_king},
        {"black king", x.black_king == y.black_king},
        {"in check", x.in_check == y.in_check},
        {"castling rights", x.castling_rights == y.castling_rights},
        {"en passant", x.en_passant == y.en_passant},
        {"halfmove clock", x.halfmove_clock == y.halfmove_clock},
        {"fullmove number", a.fullmove_number == b.fullmove_number},
        {"piece key", a.keys.piece_key() == b.keys.piece_key()},
        {"pawn key", a.pawn_key() == b.pawn_key()},
        {"full key", a.full_key() == b.full_key()},
        {"material", a.material == b.material},
    };
    for (const auto& [name, same] : fields)
        if (!same)
            return name;
    for (Piece p = 0; p < PieceCodeCount; ++p)
        if (a.pieces(p) != b.pieces(p))
            return "bitboard of piece " + std::to_string(p);
    return "";
}

// The position must equal one set afresh from its own FEN output, and its last key
// history entry must be its key.
inline void require_matches_fresh_position(const ChessPosition& position,
                                           const std::string& context) {
    const std::string fen = position.to_fen();
    ChessPosition fresh(test::board_tables());
    try {
        fresh.fen(fen);
    } catch (const std::exception& error) {
        fail(context + ": own FEN output " + fen + " refused: " + error.what());
    }
    const std::string difference = first_difference(position, fresh);
    require(difference.empty(), context + ": " + difference + " differs from a fresh " + fen);
    require(fresh.to_fen() == fen,
            context + ": FEN output " + fen + " reads back as " + fresh.to_fen());
    require(position.key_history.back() == position.full_key(),
            context + ": key history does not end with the key");
}

}  // namespace korvane::fuzz
