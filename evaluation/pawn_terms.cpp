#include "evaluation/pawn_terms.h"

namespace korvane {

// Rooks on files without own pawns, rooks behind passers, and the rule of the square,
// from the current pawn entry and the pieces.
void evaluate_pawns(const ChessPosition& pos,
                    const PawnEntry& e,
                    const EvalParams& params,
                    TermTable& terms) {
    const Bitboard wr = pos.pieces(white_rook);
    const Bitboard br = pos.pieces(black_rook);
    terms.set_weighted(Term::rooks_on_open_files,
                       pop_count(wr & e.no_pawn_files_w) - pop_count(br & e.no_pawn_files_b),
                       params[Param::rook_open_file_weight]);
    terms[Term::pawns] = {to_eval_units(e.pawn_mg), to_eval_units(e.pawn_eg)};
    terms[Term::passed_pawns] = {
        to_eval_units(e.passer_bonus * params[Param::passer_bonus_mg_scale]),
        to_eval_units(e.passer_bonus * params[Param::passer_bonus_eg_scale])};
    if (!e.passed_w && !e.passed_b) {
        terms[Term::rook_behind_passed_pawns] = {};
        terms[Term::rule_of_the_square] = {};
        return;
    }
    terms.set_weighted(Term::rook_behind_passed_pawns,
                       pop_count(wr & e.behind_passed_w) - pop_count(br & e.behind_passed_b),
                       params[Param::rook_behind_passer_weight]);
    // A king inside the enemy passers' square catches them; the bonus is counted in the
    // end-game half of `pawns` and shown on its own row.
    double a = 0;
    if (pos.pieces(white_king) & e.square_zone_b)
        a = params[Param::rule_of_square_bonus];
    if (pos.pieces(black_king) & e.square_zone_w)
        a -= params[Param::rule_of_square_bonus];
    const std::int64_t units = to_eval_units(a);
    terms[Term::rule_of_the_square] = {0, units};
    terms[Term::pawns].eg += units;
}

}  // namespace korvane
