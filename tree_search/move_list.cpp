#include "tree_search/move_list.h"

#include <utility>

namespace korvane {

MoveEntry pick_next(PlyMoveList& ply_list) {
    MoveList& list = ply_list.list;
    if (ply_list.next >= list.count)
        return MoveEntry{};
    const int b = ply_list.next;
    std::int64_t* keys = ply_list.keys;
    // Every entry better than all before it is swapped with the front entry, in the order
    // found. Whether an entry is such a new best is data the processor cannot guess, so
    // the scan only notes where they are, without a branch, and the swaps follow.
    int found[MaxMoves];
    int n = 0;
    std::int64_t best = keys[b];
    for (int j = b + 1; j < list.count; ++j) {
        const std::int64_t key = keys[j];
        found[n] = j;
        n += key < best;
        best = key < best ? key : best;
    }
    for (int i = 0; i < n; ++i) {
        const int j = found[i];
        std::swap(list.entries[j], list.entries[b]);
        std::swap(keys[j], keys[b]);
    }
    ++ply_list.next;
    return list.entries[b];
}

PlyLists::PlyLists(ChessPosition& p)
    : position(p), context(p), lists(std::make_unique<PlyMoveList[]>(Count)) {}

void PlyLists::clear_generated() {
    for (int ply = 0; ply < Count; ++ply)
        lists[std::size_t(ply)].generated = false;
}

void PlyLists::generate_all(PlyMoveList& ply_list) {
    if (ply_list.generated)
        return;
    generate_legal_moves(context, position, ply_list.list);
    ply_list.generated = true;
}

void PlyLists::generate_captures_into(PlyMoveList& ply_list) {
    move_map(position, capture_map);
    setup(context, position);
    ply_list.list.clear();
    generate_captures(context, position, capture_map, ply_list.list);
    ply_list.generated = true;
}

}  // namespace korvane
