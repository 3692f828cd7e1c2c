#pragma once

// The moves of every node on the line a worker searches, one list per ply, and the picker
// that hands them out. Both search styles generate and pick through these lists; each style
// scores the moves by rules of its own.
//
// The lists belong to one worker and are touched only by its thread, so they carry no lock.
// They are allocated when the worker is built, never during a search.

#include <cstdint>
#include <memory>

#include "board/chess_position.h"
#include "board/move_generation.h"

namespace korvane {

// The moves of the node being searched at one ply, with the picker's position in them.
struct PlyMoveList {
    MoveList list;
    // The list holds the moves of the node now searched at this ply. Cleared whenever a
    // move is made into this ply, when a quiescence node here returns and when a search
    // starts; a search called again at the same ply without a move in between (internal
    // iterative deepening, the reduced verification) reuses the list as the picker left it.
    bool generated = false;
    // Index of the next entry the picker examines.
    int next = 0;
    // The picker's order key of each entry, kept in step with the entries by the picker's
    // swaps; written by the style's move scoring, which every node runs before it picks.
    std::int64_t keys[MaxMoves] = {};

    void reset_picker() { next = 0; }
};

// Hands out the best entry not yet handed out, or the empty entry when all have been. Each
// later entry that is better (lower category, or equal category and strictly higher score)
// is swapped into place as the scan meets it, so ties keep their earlier entry and the list
// ends up in the order the moves were tried.
MoveEntry pick_next(PlyMoveList& ply_list);

class PlyLists {
public:
    static constexpr int Count = 123;  // plies 0 .. 122

    explicit PlyLists(ChessPosition& position);
    PlyLists(const PlyLists&) = delete;
    PlyLists& operator=(const PlyLists&) = delete;

    PlyMoveList& at(int ply) { return lists[std::size_t(ply)]; }
    // Clears the generated flag of every ply list, for a new search.
    void clear_generated();

    // Fills the ply list with every legal move (captures sorted by victim, then quiets)
    // unless it already holds the node's moves.
    void generate_all(PlyMoveList& ply_list);
    // Fills the ply list with the captures and promotions of the position, whatever it held.
    void generate_captures_into(PlyMoveList& ply_list);

private:
    ChessPosition& position;
    MoveGenContext context;
    MoveMap capture_map{};
    std::unique_ptr<PlyMoveList[]> lists;
};

}  // namespace korvane
