#include "tree_search/root_endgame.h"

#include "board/move_generation.h"
#include "endgame/egt4_lookup.h"

namespace korvane {

namespace {

bool same_squares_and_code(Move a, Move b) {
    return a.from() == b.from() && a.to() == b.to() && a.code() == b.code();
}

}  // namespace

std::optional<RootEndgameAnswer> probe_root_endgame(Egt4Pieces& table,
                                                    const ChessPosition& position) {
    const std::optional<Egt4Answer> answer = egt4_probe(table, position);
    if (!answer || answer->move.is_null())
        return std::nullopt;
    MoveGenContext context(position);
    MoveList legal;
    generate_legal_moves(context, position, legal);
    for (const MoveEntry& e : legal) {
        if (same_squares_and_code(e.move, answer->move))
            return RootEndgameAnswer{e, answer->score};
    }
    return std::nullopt;
}

}  // namespace korvane
