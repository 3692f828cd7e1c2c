#pragma once

// The four-man endgame tables the root may answer from: building them while the clock allows,
// the memory they are built in, and the root's question to a complete table (which legal
// move to play and what the position is worth).
//
// The tables are built at the root only, in portions between which the clock and the stop
// request are looked at; their work survives from one search to the next. A table borrows
// the first clusters of the transposition table when it can spare them, and memory of its
// own otherwise.

#include <functional>
#include <memory>
#include <optional>

#include "board/chess_position.h"
#include "endgame/egt4_pieces.h"
#include "tree_search/time_manager.h"
#include "tree_search/transposition_table.h"

namespace korvane {

struct RootEndgameAnswer {
    MoveEntry move;
    int score = 0;  // centipawns from the side to move's view; mate scores count plies
};

// The table's move is matched against the generated legal moves, so the root only ever plays
// a move of the position, with its check bit. Nothing when the position does not fit the
// table (either as it stands or with colours reversed), when the table gives no move (the
// side to move loses), or when its move is not a legal move of the position.
std::optional<RootEndgameAnswer> probe_root_endgame(Egt4Pieces& table,
                                                    const ChessPosition& position);

class RootEndgameTables {
public:
    RootEndgameTables(const AttackTables& attacks,
                      TranspositionTable& transposition,
                      const TimeManager& time);
    RootEndgameTables(const RootEndgameTables&) = delete;
    RootEndgameTables& operator=(const RootEndgameTables&) = delete;

    // The answer of a complete table for the root. A table not yet complete is built first
    // while the clock leaves time for it and `stop_requested` answers false. Nothing when
    // no table fits the root (the tables are then freed), the table is not complete in the
    // time allowed, or it gives no move.
    std::optional<RootEndgameAnswer> answer(const ChessPosition& root,
                                            const std::function<bool()>& stop_requested);

    const Egt4Pieces& bishop_knight_table() const { return *bishop_knight; }
    const Egt4Pieces& queen_rook_table() const { return *queen_rook; }

private:
    Egt4Pieces* table_for(const ChessPosition& root);
    void release();
    void drop_stale_lending();
    void prepare_storage(Egt4Pieces& table);
    bool may_build() const;
    bool build(Egt4Pieces& table, const std::function<bool()>& stop_requested);

    TranspositionTable& transposition;
    const TimeManager& time;
    std::unique_ptr<Egt4Pieces> bishop_knight;
    std::unique_ptr<Egt4Pieces> queen_rook;
    // The transposition table memory generation when storage was lent to a table; a resize
    // since then freed that storage.
    std::uint32_t lent_generation = 0;
};

}  // namespace korvane
