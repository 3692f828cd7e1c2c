#pragma once

// The named terms of the evaluation, one (mg, eg) slot each. Every evaluation writes every
// slot (the side-to-move row, which only the report fills, it sets to zero), so the table
// is not cleared between evaluations; it is cleared for a new position or a new game only.
// The order is fixed: it is the index the terms write to and the row order of the
// evaluation report.

#include <array>

#include "evaluation/eval_params.h"

namespace korvane {

enum class Term : int {
    material,
    knight_mobility,
    bishop_mobility,
    rook_mobility,
    rooks_on_open_files,
    queen_mobility,
    undefended_pieces,
    hanging_pieces,
    pst,
    pawn_shield,
    king_safety,
    pawn_storm,
    open_files_on_king,
    safe_queencheck,
    knight_battlefield_contact,
    bishop_battlefield_contact,
    rook_battlefield_contact,
    queen_battlefield_contact,
    knight_battlefield_attack,
    bishop_battlefield_attack,
    rook_battlefield_attack,
    queen_battlefield_attack,
    king_activity,
    pawns,
    blocked_pawns,
    passed_pawns,
    rule_of_the_square,
    rook_behind_passed_pawns,
    pinned_pieces,
    bad_bishop,
    opposite_colored_bishops,
    stm,
};

inline constexpr int TermCount = 32;
static_assert(int(Term::stm) == TermCount - 1);

inline constexpr std::array<const char*, TermCount> TermNames = {
    "material",
    "knight_mobility",
    "bishop_mobility",
    "rook_mobility",
    "rooks_on_open_files",
    "queen_mobility",
    "undefended_pieces",
    "hanging_pieces",
    "pst",
    "pawn_shield",
    "king_safety",
    "pawn_storm",
    "open_files_on_king",
    "safe_queencheck",
    "knight_battlefield_contact",
    "bishop_battlefield_contact",
    "rook_battlefield_contact",
    "queen_battlefield_contact",
    "knight_battlefield_attack",
    "bishop_battlefield_attack",
    "rook_battlefield_attack",
    "queen_battlefield_attack",
    "king_activity",
    "pawns",
    "blocked_pawns",
    "passed_pawns",
    "rule_of_the_square",
    "rook_behind_passed_pawns",
    "pinned_pieces",
    "bad_bishop",
    "opposite_colored_bishops",
    "stm",
};

// Terms that are computed for the report only, or whose value is already contained in
// another term, or that serve as a flag: the score does not add them.
constexpr bool is_summed(Term t) {
    switch (t) {
    case Term::bishop_battlefield_contact:
    case Term::rook_battlefield_contact:
    case Term::queen_battlefield_contact:
    case Term::rule_of_the_square:
    case Term::opposite_colored_bishops:
    case Term::stm: return false;
    default: return true;
    }
}

inline constexpr int UnsummedTermCount = [] {
    int n = 0;
    for (int t = 0; t < TermCount; ++t)
        n += !is_summed(Term(t));
    return n;
}();

inline constexpr auto UnsummedTerms = [] {
    std::array<Term, UnsummedTermCount> terms{};
    int n = 0;
    for (int t = 0; t < TermCount; ++t) {
        if (!is_summed(Term(t)))
            terms[std::size_t(n++)] = Term(t);
    }
    return terms;
}();

struct TermTable {
    std::array<TermScore, TermCount> slots{};

    void clear() { slots = {}; }
    TermScore& operator[](Term t) { return slots[std::size_t(t)]; }
    const TermScore& operator[](Term t) const { return slots[std::size_t(t)]; }

    // A count difference times its weight, the same in both phases.
    void set_weighted(Term t, int count, double weight) {
        const std::int64_t units = to_eval_units(count * weight);
        (*this)[t] = {units, units};
    }
    // A centipawn amount, the same in both phases.
    void set_centipawns(Term t, double centipawns) {
        const std::int64_t units = to_eval_units(centipawns);
        (*this)[t] = {units, units};
    }
};

}  // namespace korvane
