#include "evaluation/king_safety.h"

#include <array>

#include "evaluation/square_sets.h"

namespace korvane {

namespace {

// Scale by the number of attacked zone squares (counted once per attacking kind), in 1/256:
// one or two attacked squares are no real attack yet; from eight on the attack counts in
// full. Five kinds over a zone of up to nine squares give at most 45, so the table runs to
// 45 and no count can read past it.
inline constexpr int MaxZoneAttackCount = 45;
inline constexpr auto AttackCountScale = [] {
    std::array<int, MaxZoneAttackCount + 1> table{};
    constexpr int Start[8] = {0, 0, 128, 192, 225, 241, 248, 253};
    for (int n = 0; n <= MaxZoneAttackCount; ++n)
        table[n] = n < 8 ? Start[n] : 256;
    return table;
}();

int weighted_stage(int total, double weight, int count) { return int(total + weight * count); }

void set_difference(TermTable& terms, Term t, int white_count, int black_count, double weight) {
    terms.set_weighted(t, white_count - black_count, weight);
}

void zone_attack_term(const ChessPosition& pos,
                      const AttackInfo& a,
                      const EvalParams& params,
                      TermTable& terms) {
    const int difference =
        king_attack_value(a, black, params) - king_attack_value(a, white, params);
    // The stuck-king penalties are summed as integers first, so that both kings stuck
    // cancel exactly and the term stays symmetric between the colours.
    const std::uint16_t rights = pos.state().castling_rights;
    int stuck = 0;
    if ((pos.pieces(white_king) & WhiteKingCentre) && (rights & 0x00FF) == 0
        && pos.pieces(black_queen))
        stuck -= 50;
    if ((pos.pieces(black_king) & BlackKingCentre) && (rights & 0xFF00) == 0
        && pos.pieces(white_queen))
        stuck += 50;
    const double x = (difference / 256) * params[Param::king_safety_scale] + stuck;
    terms.set_centipawns(Term::king_safety, x);
}

// Shield pawns count only when the king's own file still holds a pawn of its side.
int shield_count(Bitboard zone,
                 Bitboard ahead,
                 Bitboard pawns,
                 Bitboard king,
                 Bitboard no_pawn_files) {
    if (king & no_pawn_files)
        return 0;
    return pop_count_max15((zone | ahead) & pawns);
}

void pawn_terms(const ChessPosition& pos,
                const AttackInfo& a,
                const PawnEntry& e,
                const EvalParams& params,
                TermTable& terms) {
    const Bitboard wp = pos.pieces(white_pawn);
    const Bitboard bp = pos.pieces(black_pawn);
    const int shield_w = shield_count(a.zone[white], shift_north(a.zone[white]), wp,
                                      pos.pieces(white_king), e.no_pawn_files_w);
    const int shield_b = shield_count(a.zone[black], shift_south(a.zone[black]), bp,
                                      pos.pieces(black_king), e.no_pawn_files_b);
    set_difference(terms, Term::pawn_shield, shield_w, shield_b, params[Param::pawn_shield_weight]);
    set_difference(terms, Term::open_files_on_king,
                   pop_count_max15(a.zone[black] & e.no_pawn_files_w),
                   pop_count_max15(a.zone[white] & e.no_pawn_files_b),
                   params[Param::open_file_on_king_weight]);
    set_difference(terms, Term::pawn_storm, pop_count_max15(wp & a.battlefield[black]),
                   pop_count_max15(bp & a.battlefield[white]), params[Param::pawn_storm_weight]);
}

constexpr Term ContactTerm[6] = {Term::stm,
                                 Term::stm,
                                 Term::knight_battlefield_contact,
                                 Term::bishop_battlefield_contact,
                                 Term::rook_battlefield_contact,
                                 Term::queen_battlefield_contact};
constexpr Term ZoneAttackTerm[6] = {Term::stm,
                                    Term::stm,
                                    Term::knight_battlefield_attack,
                                    Term::bishop_battlefield_attack,
                                    Term::rook_battlefield_attack,
                                    Term::queen_battlefield_attack};

void battlefield_terms(const ChessPosition& pos,
                       const AttackInfo& a,
                       const EvalParams& params,
                       TermTable& terms) {
    for (int kind = knight; kind <= queen; ++kind) {
        const int offset = kind - knight;
        const int present_w = (pos.pieces(make_piece(white, kind)) & a.battlefield[black]) != 0;
        const int present_b = (pos.pieces(make_piece(black, kind)) & a.battlefield[white]) != 0;
        set_difference(terms, ContactTerm[kind], present_w, present_b,
                       params.at(Param::knight_contact_weight, offset));
        set_difference(terms, ZoneAttackTerm[kind],
                       pop_count_max15(a.battlefield[black] & a.attacks_of_kind(white, kind)),
                       pop_count_max15(a.battlefield[white] & a.attacks_of_kind(black, kind)),
                       params.at(Param::knight_zone_attack_weight, offset));
    }
}

// A king's centralisation by square: one each for the centre four and the central sixteen,
// less one on the edge; 0 for "no square".
inline constexpr auto KingCentralisation = [] {
    std::array<std::int8_t, 65> table{};
    for (int s = 0; s < 64; ++s) {
        table[std::size_t(s)] =
            std::int8_t(((Centre4 & square_bb[s]) != 0) + ((Centre16 & square_bb[s]) != 0)
                        - int((EdgeSquares & square_bb[s]) != 0));
    }
    return table;
}();

// Centralisation, less the distance to the own passers and to the enemy's weak pawns.
double king_activity(Square king,
                     Bitboard own_passers,
                     Bitboard enemy_weak,
                     const EvalParams& params) {
    double f = KingCentralisation[std::size_t(king)];
    if (own_passers)
        f -= nearest_distance(king, own_passers, 8) * params[Param::king_own_passer_distance];
    if (enemy_weak)
        f -= nearest_distance(king, enemy_weak, 8) * params[Param::king_weak_pawn_distance];
    return f;
}

}  // namespace

int king_attack_value(const AttackInfo& a, Side defender, const EvalParams& params) {
    const Side attacker = defender ^ 1;
    const Bitboard zone = a.zone[defender];
    int count = 0;
    int weighted = 0;
    for (int kind = pawn; kind <= queen; ++kind) {
        // Most kinds attack no zone square at all; such a kind adds 0 to both sums (a
        // stage of 0 returns its total unchanged), so it is neither counted nor weighted.
        const Bitboard attacked = zone & a.attacks_of_kind(attacker, kind);
        if (!attacked)
            continue;
        const int n = pop_count_max15(attacked);
        count += n;
        weighted = weighted_stage(weighted, params.at(Param::king_attack_pawn, kind - pawn), n);
    }
    return AttackCountScale[count] * weighted;
}

void evaluate_king_safety(const ChessPosition& pos,
                          const AttackInfo& a,
                          const PawnEntry& e,
                          const EvalParams& params,
                          TermTable& terms) {
    zone_attack_term(pos, a, params, terms);
    pawn_terms(pos, a, e, params, terms);
    battlefield_terms(pos, a, params, terms);
}

void evaluate_king_activity(const ChessPosition& pos,
                            const PawnEntry& e,
                            const EvalParams& params,
                            TermTable& terms) {
    // The term is scaled by the phase, so with every piece still on the board it is 0
    // whatever the kings do.
    if (pos.phase() == 0) {
        terms[Term::king_activity] = {0, 0};
        return;
    }
    const double f_w = king_activity(pos.king_square(white), e.passed_w, e.unsupported_b, params);
    const double f_b = king_activity(pos.king_square(black), e.passed_b, e.unsupported_w, params);
    const double p = pos.phase() / 1024.0;
    terms[Term::king_activity] = {0, to_eval_units((f_w - f_b) * p)};
}

}  // namespace korvane
