#pragma once

// The root's question to a complete four-man endgame table: which legal move to play and
// what the position is worth. The table's move is matched against the generated legal moves,
// so the root only ever plays a move of the position, with its check bit.

#include <optional>

#include "board/chess_position.h"
#include "endgame/egt4_pieces.h"

namespace korvane {

struct RootEndgameAnswer {
    MoveEntry move;
    int score = 0;  // centipawns from the side to move's view; mate scores count plies
};

// Nothing when the position does not fit the table (either as it stands or with colours
// reversed), when the table gives no move (the side to move loses), or when its move is not
// a legal move of the position.
std::optional<RootEndgameAnswer> probe_root_endgame(Egt4Pieces& table,
                                                    const ChessPosition& position);

}  // namespace korvane
