#include "tree_search/root_endgame.h"

#include "board/move_generation.h"
#include "endgame/egt4_lookup.h"
#include "evaluation/material.h"

namespace korvane {

namespace {

// The tables are built only while this much time (milliseconds) is left: building the queen
// and rook table takes longer than the bishop and knight one.
constexpr std::int64_t BishopKnightBuildReserveMs = 40'000;
constexpr std::int64_t QueenRookBuildReserveMs = 60'000;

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

RootEndgameTables::RootEndgameTables(const AttackTables& attacks,
                                     TranspositionTable& table,
                                     const TimeManager& clock)
    : transposition(table),
      time(clock),
      bishop_knight(std::make_unique<Egt4Pieces>(attacks, white_knight, white_bishop)),
      queen_rook(std::make_unique<Egt4Pieces>(attacks, white_queen, black_rook)) {}

std::optional<RootEndgameAnswer> RootEndgameTables::answer(
    const ChessPosition& root,
    const std::function<bool()>& stop_requested) {
    drop_stale_lending();
    Egt4Pieces* table = table_for(root);
    if (table == nullptr)
        return std::nullopt;
    if (!table->is_ready() && !build(*table, stop_requested))
        return std::nullopt;
    return probe_root_endgame(*table, root);
}

// The table of the root's ending, or none; tables of no use to this position are freed.
Egt4Pieces* RootEndgameTables::table_for(const ChessPosition& root) {
    switch (endgame_kind(root.material.signature)) {
    case EndgameKind::bishop_knight: return bishop_knight.get();
    case EndgameKind::queen_vs_rook:
    case EndgameKind::queen:
    case EndgameKind::rook: return queen_rook.get();
    default: release(); return nullptr;
    }
}

// A resize of the transposition table frees the memory it had lent; a table still pointing
// there has lost its storage and its work.
void RootEndgameTables::drop_stale_lending() {
    const bool lending_over =
        transposition.generation() != lent_generation || transposition.reserved_clusters() == 0;
    if (!lending_over)
        return;
    for (Egt4Pieces* t : {bishop_knight.get(), queen_rook.get()}) {
        if (t->has_storage() && !t->owns_storage())
            t->release_storage();
    }
}

void RootEndgameTables::release() {
    bishop_knight->release_storage();
    queen_rook->release_storage();
    transposition.reclaim();
}

// A table is built while the clock leaves time for it; a search bounded only by depth or
// nodes does not spend seconds on a table (its result would then depend on the building).
bool RootEndgameTables::may_build() const {
    const TimeManager::Limits& limits = time.limits();
    const std::int64_t own_time = limits.white_to_move ? limits.wtime : limits.btime;
    return own_time != TimeManager::Unset || limits.movetime != TimeManager::Unset
           || time.is_infinite();
}

// Gives the table storage: the first clusters of the transposition table when it can spare
// them, memory of its own otherwise. Lent storage that a resize has freed since is dropped,
// and only one table at a time may hold the lent memory.
void RootEndgameTables::prepare_storage(Egt4Pieces& table) {
    Egt4Pieces& other = &table == bishop_knight.get() ? *queen_rook : *bishop_knight;
    if (other.has_storage() && !other.owns_storage())
        other.release_storage();
    if (table.has_storage())
        return;
    if (std::byte* memory = transposition.lend()) {
        const std::size_t bytes =
            std::size_t(TranspositionTable::LentClusters) * sizeof(HashCluster);
        if (table.use_storage(reinterpret_cast<std::uint8_t*>(memory), bytes)) {
            lent_generation = transposition.generation();
            return;
        }
        transposition.reclaim();
    }
    table.allocate_storage();
}

// Builds portion by portion while time is left and no stop is asked; answers whether the
// table is complete.
bool RootEndgameTables::build(Egt4Pieces& table, const std::function<bool()>& stop_requested) {
    if (!may_build())
        return false;
    prepare_storage(table);
    const std::int64_t reserve =
        &table == bishop_knight.get() ? BishopKnightBuildReserveMs : QueenRookBuildReserveMs;
    while (!table.is_ready() && time.time_left(0) > reserve && !stop_requested())
        table.advance();
    return table.is_ready();
}

}  // namespace korvane
