/*
 * Scores the bound position by filling a table of term slots, blending their middle-game and
 * end-game halves by phase, and adding the tempo. evaluate runs this general pass first, lets a
 * recogniser replace the result when the material is a known ending, and only then turns it to the
 * side to move. The pass leaves its slots and phase behind, and the report is built from them, so
 * it belongs after an evaluation of the same position. The piece-square sum is the exception: it
 * is carried in from outside the pass.
 */
#include "evaluation/evaluation.h"

#include <iomanip>
#include <sstream>

#include "evaluation/endgame_recognisers.h"
#include "evaluation/king_safety.h"
#include "evaluation/pawn_terms.h"

namespace korvane {

namespace {

// Side is 0 for Black and 1 for White, giving -1 and +1.
int side_factor(Side side) { return 2 * side - 1; }

}  // namespace

Evaluation::Evaluation(const ChessPosition& bound)
    : position(bound), weights(EvalParams::defaults()) {
    // The tables must be expanded before the board sum, which reads its values from them.
    expand_parameters();
    running_pst = board_pst_sum();
}

// A changed weight reaches piece-square and mobility scores only through this call. The running
// sum still holds the old values afterwards, until reset_position rebuilds it.
void Evaluation::expand_parameters() {
    pst_tables.expand(weights);
    mobility_tables.expand(weights);
}

TermScore Evaluation::board_pst_sum() const { return pst_tables.board_sum(position.board.squares); }

void Evaluation::reset_position() {
    term_table.clear();
    running_pst = board_pst_sum();
}

void Evaluation::clear() {
    term_table.clear();
    // Zero matches no particular board, so the sum has to be rebuilt with reset_position, or set
    // by the caller, before the next evaluation.
    running_pst = {};
    pawn_hash.clear();
}

double Evaluation::tapered_sum() const {
    // Integer sums are exact, so adding every slot and taking the unsummed ones out again
    // gives the same total as skipping them, without a test per slot; and four running sums
    // let the additions proceed side by side.
    static_assert(TermCount % 4 == 0);
    TermScore sums[4];
    for (int t = 0; t < TermCount; t += 4) {
        sums[0] += term_table.slots[std::size_t(t)];
        sums[1] += term_table.slots[std::size_t(t) + 1];
        sums[2] += term_table.slots[std::size_t(t) + 2];
        sums[3] += term_table.slots[std::size_t(t) + 3];
    }
    const TermScore total = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    std::int64_t mg = total.mg;
    std::int64_t eg = total.eg;
    for (const Term t : UnsummedTerms) {
        mg -= term_table[t].mg;
        eg -= term_table[t].eg;
    }
    const std::int64_t phase = current_phase;
    // Phase 0 is pure middle game and 1024 pure end game. The integer division drops the fraction
    // toward zero: 50 and 100 centipawns at phase 256 blend to 62.5 and yield 62, and the negated
    // values yield -62.
    return double((mg * (1024 - phase) + eg * phase) / (1024 * EvalUnitsPerCentipawn));
}

// Every term in its fixed order, then the taper; White's point of view, tempo included.
double Evaluation::general_score() {
    // Every term but the report's side-to-move row is written below on every path, so the
    // table needs no clearing first.
    term_table[Term::stm] = {};
    current_phase = position.phase();
    phase_fraction = current_phase / 1024.0;

    const MaterialHashTable::Entry& material = material_table.probe(position.material);
    last_kind = material.kind;
    // The product has to fit in 32 bits, which limits the material score to about 214,000
    // centipawns either way.
    const std::int32_t material_units = material.score * std::int32_t(EvalUnitsPerCentipawn);
    term_table[Term::material] = {material_units, material_units};
    term_table[Term::pst] = {std::int64_t(double(running_pst.mg) / 10000.0 * 10000.0),
                             std::int64_t(double(running_pst.eg) / 10000.0 * 10000.0)};

    // This has to precede evaluate_king_safety, which reads the attack sets it leaves in
    // attack_info. The pawn entry is likewise fetched before the three terms that take it.
    attack_pass(position, mobility_tables, weights, attack_info, term_table);
    const PawnEntry& pawns = pawn_hash.probe(position.pawn_key(), position.pieces(white_pawn),
                                             position.pieces(black_pawn), weights);
    evaluate_pawns(position, pawns, weights, term_table);
    evaluate_king_safety(position, attack_info, pawns, weights, term_table);
    evaluate_pinned(position, weights, term_table);
    evaluate_king_activity(position, pawns, weights, term_table);
    evaluate_bad_bishop(position, term_table);
    evaluate_opposite_bishops(position, term_table);

    double s = tapered_sum();
    // Opposite-coloured bishops draw more the further the game has gone.
    if (term_table[Term::opposite_colored_bishops].eg > 0)
        s = s / (1 + phase_fraction);
    // Tempo joins after the bishops' division, so it is neither tapered nor reduced: with the flag
    // set, 60 at phase 512 becomes 60 / 1.5 = 40, and the full tempo is then added for White to
    // move or subtracted for Black.
    return s + side_factor(position.side_to_move()) * weights[Param::tempo];
}

double Evaluation::evaluate() {
    // Needed even for recognised endings: it sets last_kind, and some recognisers build on its
    // score. A recognised value replaces the whole score, tempo included.
    double s = general_score();
    last = s;
    if (last_kind != EndgameKind::none) {
        s = recognise(last_kind, position, last);
        last = s;
    }
    return s * side_factor(position.side_to_move());
}

std::string Evaluation::evaluation_report() {
    const std::int64_t tempo_units =
        to_eval_units(side_factor(position.side_to_move()) * weights[Param::tempo]);
    // The row is written into the live table and stays until the next evaluation zeroes it.
    term_table[Term::stm] = {tempo_units, tempo_units};

    std::ostringstream text;
    text << std::string(47, ' ') << "MG " << std::string(18, ' ') << "EG  " << '\n';
    text << std::string(72, '-') << '\n';
    double mg_sum = 0;
    double eg_sum = 0;
    double total = 0;
    for (int t = 0; t < TermCount; ++t) {
        const double mg = double(term_table.slots[t].mg) / 10000.0;
        const double eg = double(term_table.slots[t].eg) / 10000.0;
        text << std::left << std::setw(30) << TermNames[t] << std::right << std::setw(20) << mg
             << ' ' << std::setw(20) << eg << '\n';
        mg_sum += mg;
        eg_sum += eg;
        // Blending row by row in floating point keeps the fractions that tapered_sum cuts off.
        total += (1 - phase_fraction) * mg + phase_fraction * eg;
    }
    text << std::string(72, '-') << '\n';
    text << std::setw(50) << mg_sum << ' ' << std::setw(20) << eg_sum << '\n';
    text << "\n\n";
    const double bishops_flag = double(term_table[Term::opposite_colored_bishops].eg) / 10000.0;
    text << "Total score: " << total / (bishops_flag + 1) << "     (white's point of view)\n";
    return text.str();
}

}  // namespace korvane
