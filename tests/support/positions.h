#pragma once

// The board tables, built once per program (building them takes a noticeable moment, and
// every position refers to them), positions set from FEN on them, and their legal moves.
// No GoogleTest here: the fuzz targets use it too.

#include <memory>
#include <string>
#include <vector>

#include "board/board_tables.h"
#include "board/chess_position.h"
#include "board/move_generation.h"

namespace korvane::test {

inline const BoardTables& board_tables() {
    static const auto tables = std::make_unique<BoardTables>();
    return *tables;
}

inline std::unique_ptr<ChessPosition> position_from(const std::string& fen) {
    auto position = std::make_unique<ChessPosition>(board_tables());
    position->fen(fen);
    return position;
}

inline std::vector<Move> legal_moves(ChessPosition& position) {
    MoveGenContext context(position);
    MoveList list;
    generate_legal_moves(context, position, list);
    std::vector<Move> moves;
    for (const MoveEntry& entry : list)
        moves.push_back(entry.move);
    return moves;
}

}  // namespace korvane::test
