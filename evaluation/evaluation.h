#pragma once

// The static evaluation of one position, bound for life to the ChessPosition the search
// works on. It owns everything the terms need: the weights and the tables expanded from
// them, the material and pawn caches, the attack workspace and the term slots the report
// prints. One Evaluation per search thread; nothing in it is shared or locked.
//
// The piece-square term is not summed per call: the search keeps pst_sum current as it
// makes and takes back moves (adding psq_delta), and reset_position rebuilds it whenever
// the position is replaced.

#include <cstdint>
#include <string>

#include "board/chess_position.h"
#include "evaluation/attack_pass.h"
#include "evaluation/eval_params.h"
#include "evaluation/eval_terms.h"
#include "evaluation/material.h"
#include "evaluation/mobility_tables.h"
#include "evaluation/pawn_hash_table.h"
#include "evaluation/piece_square_tables.h"

namespace korvane {

class Evaluation {
public:
    // The position must already be set up: pst_sum is computed from its board.
    explicit Evaluation(const ChessPosition& position);

    Evaluation(const Evaluation&) = delete;
    Evaluation& operator=(const Evaluation&) = delete;

    // Centipawns from the side to move's point of view.
    double evaluate();

    // Clear the term slots and rebuild pst_sum from the board: for a new position.
    void reset_position();
    // Clear the term slots, zero pst_sum and empty the pawn hash table (a new game); the
    // material cache and the pawn table's counters stay.
    void clear();

    // The term-by-term report of the last evaluation, as the "eval" command prints it.
    std::string evaluation_report();

    // Rebuild the derived tables from the weights. Idempotent.
    void expand_parameters();

    // The search's running piece-square sum: add psq_delta(m) after making m, subtract it
    // after taking m back.
    TermScore& pst_sum() { return running_pst; }
    const TermScore& pst_sum() const { return running_pst; }
    TermScore psq_delta(Move m) const { return korvane::psq_delta(pst_tables, m); }
    // pst_sum recomputed from the board, for set-up and for checks.
    TermScore board_pst_sum() const;

    const PieceSquareTables& pst() const { return pst_tables; }
    const MobilityTables& mobility() const { return mobility_tables; }
    const EvalParams& params() const { return weights; }
    const TermTable& terms() const { return term_table; }
    const AttackInfo& attacks() const { return attack_info; }
    const PawnHashTable& pawn_table() const { return pawn_hash; }
    void prefetch_pawns(std::uint64_t pawn_key) const { pawn_hash.prefetch(pawn_key); }
    std::uint32_t phase() const { return current_phase; }
    // The general score of the last evaluation (White's view, before any recogniser
    // replaced it; recognised endings store the recogniser value here afterwards).
    double last_score() const { return last; }
    EndgameKind last_endgame_kind() const { return last_kind; }

private:
    double general_score();
    double tapered_sum() const;

    const ChessPosition& position;
    EvalParams weights;
    PieceSquareTables pst_tables;
    MobilityTables mobility_tables;
    TermScore running_pst;
    MaterialHashTable material_table;
    PawnHashTable pawn_hash;
    AttackInfo attack_info{};
    TermTable term_table;
    std::uint32_t current_phase = 0;
    double phase_fraction = 0;
    double last = 0;
    EndgameKind last_kind = EndgameKind::none;
};

}  // namespace korvane
