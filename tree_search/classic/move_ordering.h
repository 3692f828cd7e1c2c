#pragma once

// The order in which the main search tries the moves of a node, and the tables that learn
// it: killers, history and continuation history.
//
// Every move of a node gets a category (its xmove_t byte) and a score; the picker hands the
// moves out lowest category first and, within a category, highest score first. Quiet moves
// are scored by their piece-square gain plus the history and continuation counters, which
// the search rewards at every quiet beta cutoff and which are aged (divided by 8) when each
// search starts, so that what was learnt on earlier moves of the game still counts, less.
//
// It orders the moves of the worker's ply lists. Everything here belongs to one worker's
// Classic search and is touched only by its thread. All tables are allocated when the
// object is built, never during a search.

#include <cstdint>
#include <memory>

#include "board/chess_position.h"
#include "board/move_generation.h"
#include "evaluation/piece_square_tables.h"
#include "tree_search/move_list.h"
#include "tree_search/transposition_table.h"

namespace korvane {

// The gain of a quiet move's piece-square value in centipawns, from the mover's view,
// blended by game phase (0 middle game .. 1024 end game).
std::int32_t quiet_gain(const PieceSquareTables& tables, Move m, std::uint32_t phase);

class MoveOrdering {
public:
    static constexpr int PlyListCount = PlyLists::Count;
    static constexpr int KillerPlies = 102;  // plies 0 .. 101
    // Quiet moves are probed for a risky reply only from this depth on: below it the make
    // and unmake cost more than the ordering gains.
    static constexpr int MateAttackMinDepth = 5;

    MoveOrdering(ChessPosition& position,
                 const TranspositionTable& transposition,
                 const PieceSquareTables& pst,
                 PlyLists& lists);

    MoveOrdering(const MoveOrdering&) = delete;
    MoveOrdering& operator=(const MoveOrdering&) = delete;

    PlyMoveList& ply_list(int ply) { return lists.at(ply); }

    // Assigns categories and scores to the ply's moves for a node searched to `depth` whose
    // transposition-table move is `table_move` (0 when none). Lists of fewer than two moves
    // are left alone.
    void order_moves(int ply, int depth, Move table_move);
    // A quiet move c failed high at `ply` with remaining `depth`: reward c and punish the
    // moves tried before it in the ply's list, and make c the newest killer.
    void reward_quiet_cutoff(int ply, MoveEntry cutoff, int depth);

    void age_histories();
    void clear_killers();
    void clear_histories();

    const MoveEntry* killers(int ply) const { return killer_slots[std::size_t(ply)]; }
    std::int32_t history(Piece p, Square to) const { return history_table[p][to]; }
    std::int32_t continuation(Piece earlier_piece, Square earlier_to, Piece p, Square to) const {
        return continuation_table[continuation_index(earlier_piece, earlier_to, p, to)];
    }

private:
    static constexpr std::size_t ContinuationSize =
        std::size_t(PieceCodeCount) * 64 * PieceCodeCount * 64;

    ChessPosition& position;
    const TranspositionTable& transposition;
    const PieceSquareTables& pst;
    PlyLists& lists;
    MoveEntry killer_slots[KillerPlies][2] = {};
    std::int32_t history_table[PieceCodeCount][64] = {};
    std::unique_ptr<std::int32_t[]> continuation_table;

    static std::size_t continuation_index(Piece earlier_piece,
                                          Square earlier_to,
                                          Piece p,
                                          Square to) {
        return ((std::size_t(earlier_piece) * 64 + std::size_t(earlier_to)) * PieceCodeCount
                + std::size_t(p))
                   * 64
               + std::size_t(to);
    }

    // The move that led to the current node (back = 1) or to its parent (back = 2); 0 for
    // a null move, the start of the game or a position without that many records.
    Move earlier_move(int back) const;

    struct QuietContext {
        std::uint32_t phase = 0;
        const std::int32_t* reply_row = nullptr;  // continuation row of the move one ply back
        const std::int32_t* own_row = nullptr;    // and of the move two plies back
    };
    QuietContext quiet_context() const;
    const std::int32_t* continuation_row(Move earlier) const;
    void prefetch_mover_block(const std::int32_t* row) const;

    xmove_t capture_category(Move m);
    xmove_t quiet_category(MoveEntry& entry, int ply, int depth, const QuietContext& quiet);
    xmove_t special_category(Move m);
    std::int32_t quiet_score(Move m, const QuietContext& quiet) const;
    bool leads_to_risky_position(Move m);
    void adjust_continuation(Move earlier, int ply, Move cutoff, std::int32_t bonus);
};

}  // namespace korvane
