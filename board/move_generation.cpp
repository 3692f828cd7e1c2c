#include "board/move_generation.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace korvane {

namespace {

// Everything that differs between the white and the black routine, computed once from the
// side; the routines themselves are written once.
template <Side Us>
struct SideConstants {
    static constexpr Side Them = Us ^ 1;
    static constexpr Piece Own = Us == white ? 0 : 8;
    static constexpr Piece Enemy = Us == white ? 8 : 0;
    static constexpr int Up = Us == white ? 8 : -8;
    static constexpr Bitboard DoubleStepRank = Us == white ? Rank3 : Rank6;  // after one step
    static constexpr Bitboard PromotionRank = Us == white ? Rank8 : Rank1;
    static constexpr Bitboard LastStepRank = Us == white ? Rank7 : Rank2;  // before promoting
    static constexpr Square BackRankBase = Us == white ? 0 : 56;

    // The squares one step ahead of `pawns` and, for pawns on those, one step back.
    static constexpr Bitboard step(Bitboard pawns) { return Us == white ? pawns << 8 : pawns >> 8; }
    static constexpr Bitboard step_back(Bitboard squares) {
        return Us == white ? squares >> 8 : squares << 8;
    }
    // Squares a pawn of ours on `pawns` attacks.
    static constexpr Bitboard pawn_attacks(Bitboard pawns) {
        return Us == white ? ((pawns & NotFileA) << 7) | ((pawns & NotFileH) << 9)
                           : ((pawns & NotFileA) >> 9) | ((pawns & NotFileH) >> 7);
    }
    // Squares from which a pawn of ours attacks `targets`.
    static constexpr Bitboard pawn_sources(Bitboard targets) {
        return Us == white ? ((targets & NotFileH) >> 7) | ((targets & NotFileA) >> 9)
                           : ((targets & NotFileA) << 7) | ((targets & NotFileH) << 9);
    }
};

template <Side Us>
Bitboard pawn_targets(const ChessPosition& position, Square s) {
    using C = SideConstants<Us>;
    const Bitboard occ = position.occupancy();
    const Bitboard single = square_bb[s + C::Up] & ~occ;
    Bitboard targets = single;
    if (single & C::DoubleStepRank)
        targets |= square_bb[s + 2 * C::Up] & ~occ;
    return targets | (C::pawn_attacks(square_bb[s]) & position.occupancy_of(C::Them));
}

template <Side Us>
void move_map_for(const ChessPosition& position, MoveMap& map) {
    using C = SideConstants<Us>;
    const AttackTables& at = *position.attacks;
    const Bitboard occ = position.occupancy();
    const Bitboard* pieces = position.board.pieces;
    // Only the squares of the side's own pieces are written: the generators read no other,
    // and work out the pawns' moves themselves.
    for (Bitboard b = pieces[C::Own + knight]; b;) {
        const Square s = pop_lowest(b);
        map.targets[s] = at.knight_attacks(s);
    }
    for (Bitboard b = pieces[C::Own + bishop]; b;) {
        const Square s = pop_lowest(b);
        map.targets[s] = at.bishop_attacks(s, occ);
    }
    for (Bitboard b = pieces[C::Own + rook]; b;) {
        const Square s = pop_lowest(b);
        map.targets[s] = at.rook_attacks(s, occ);
    }
    for (Bitboard b = pieces[C::Own + queen]; b;) {
        const Square s = pop_lowest(b);
        map.targets[s] = at.queen_attacks(s, occ);
    }
    for (Bitboard b = pieces[C::Own + king]; b;) {
        const Square s = pop_lowest(b);
        map.targets[s] = at.king_attacks(s);
    }
}

// Enemy men that would attack `s` on an empty board, as a set.
template <Side Us>
Bitboard empty_board_attackers(const MoveGenContext& context,
                               const ChessPosition& position,
                               Square s) {
    using C = SideConstants<Us>;
    const Bitboard* p = position.board.pieces;
    const Bitboard queens = p[C::Enemy + queen];
    return (SideConstants<C::Them>::pawn_sources(square_bb[s]) & p[C::Enemy + pawn])
           | (context.attacks->knight_attacks(s) & p[C::Enemy + knight])
           | (context.lines->bishop_lines[s] & (p[C::Enemy + bishop] | queens))
           | (context.lines->rook_lines[s] & (p[C::Enemy + rook] | queens))
           | (context.attacks->king_attacks(s) & p[C::Enemy + king]);
}

// Enemy men attacking `s` when the board holds `occ`.
template <Side Us>
Bitboard attackers_with(const MoveGenContext& context,
                        const ChessPosition& position,
                        Square s,
                        Bitboard occ) {
    using C = SideConstants<Us>;
    const Bitboard* p = position.board.pieces;
    const AttackTables& at = *context.attacks;
    const Bitboard queens = p[C::Enemy + queen];
    return (SideConstants<C::Them>::pawn_sources(square_bb[s]) & p[C::Enemy + pawn])
           | (at.knight_attacks(s) & p[C::Enemy + knight])
           | (at.bishop_attacks(s, occ) & (p[C::Enemy + bishop] | queens))
           | (at.rook_attacks(s, occ) & (p[C::Enemy + rook] | queens))
           | (at.king_attacks(s) & p[C::Enemy + king]);
}

template <Side Us>
void king_xray_attackers_for(MoveGenContext& context, const ChessPosition& position) {
    const Square k = lowest_square(context.own_king);
    context.xray_count = 0;
    if (k == NoSquare)
        return;
    for (Bitboard b = empty_board_attackers<Us>(context, position, k); b;)
        context.xray_attackers[context.xray_count++] = pop_lowest(b);
}

// The occupancies, pins and kings that generating and counting both start from.
template <Side Us>
void setup_board_fields(MoveGenContext& context, const ChessPosition& position) {
    using C = SideConstants<Us>;
    const PositionState& st = position.state();
    const Bitboard* p = position.board.pieces;
    context.count = 0;
    context.occupancy = position.occupancy();
    context.pinned = st.pinned;
    context.discoverers = st.discoverers;
    context.own_occupancy = position.occupancy_of(Us);
    context.enemy_occupancy = position.occupancy_of(C::Them);
    context.own_king = p[C::Own + king];
    context.enemy_king = p[C::Enemy + king];
}

template <Side Us>
void setup_for(MoveGenContext& context, const ChessPosition& position) {
    using C = SideConstants<Us>;
    setup_board_fields<Us>(context, position);
    king_xray_attackers_for<Us>(context, position);
    const Square enemy_king = lowest_square(context.enemy_king);
    if (enemy_king == NoSquare) {
        context.rook_check_squares = context.bishop_check_squares = 0;
        context.knight_check_squares = context.pawn_check_squares = 0;
        return;
    }
    context.rook_check_squares = context.attacks->rook_attacks(enemy_king, context.occupancy);
    context.bishop_check_squares = context.attacks->bishop_attacks(enemy_king, context.occupancy);
    context.knight_check_squares = context.attacks->knight_attacks(enemy_king);
    context.pawn_check_squares = C::pawn_sources(context.enemy_king);
}

// --- check detection -------------------------------------------------------------------

// Does a slider of ours see the enemy king once the board holds `occ`?
template <Side Us>
bool slider_sees_king(const MoveGenContext& context,
                      const ChessPosition& position,
                      Bitboard occ,
                      Bitboard& rook_rays,
                      Bitboard& bishop_rays) {
    using C = SideConstants<Us>;
    const Bitboard* p = position.board.pieces;
    const Square enemy_king = lowest_square(context.enemy_king);
    rook_rays = context.attacks->rook_attacks(enemy_king, occ);
    bishop_rays = context.attacks->bishop_attacks(enemy_king, occ);
    const Bitboard queens = p[C::Own + queen];
    return (rook_rays & (p[C::Own + rook] | queens))
           || (bishop_rays & (p[C::Own + bishop] | queens));
}

template <Side Us>
bool normal_move_checks(const MoveGenContext& context,
                        const ChessPosition& position,
                        Square f,
                        Square t,
                        Piece p) {
    const int kind = piece_kind(p);
    const Bitboard to = square_bb[t];
    if (context.discoverers & square_bb[f]) {
        if (kind != pawn && kind != king)
            return true;
        Bitboard rook_rays, bishop_rays;
        const Bitboard occ = (context.occupancy & ~square_bb[f]) | to;
        if (slider_sees_king<Us>(context, position, occ, rook_rays, bishop_rays))
            return true;
    }
    switch (kind) {
    case pawn: return (context.pawn_check_squares & to) != 0;
    case knight: return (context.knight_check_squares & to) != 0;
    case bishop: return (context.bishop_check_squares & to) != 0;
    case rook: return (context.rook_check_squares & to) != 0;
    case queen: return ((context.rook_check_squares | context.bishop_check_squares) & to) != 0;
    default: return false;
    }
}

template <Side Us>
bool promotion_checks(const MoveGenContext& context,
                      const ChessPosition& position,
                      Square f,
                      Square t,
                      MoveCode code) {
    const Bitboard to = square_bb[t];
    const Bitboard occ = (context.occupancy & ~square_bb[f]) | to;
    Bitboard rook_rays, bishop_rays;
    if (slider_sees_king<Us>(context, position, occ, rook_rays, bishop_rays))
        return true;
    switch (code) {
    case MoveCode::promo_queen: return ((rook_rays | bishop_rays) & to) != 0;
    case MoveCode::promo_rook: return (rook_rays & to) != 0;
    case MoveCode::promo_bishop: return (bishop_rays & to) != 0;
    default: return (context.knight_check_squares & to) != 0;
    }
}

template <Side Us>
bool castling_checks(const MoveGenContext& context, Square f, Square t) {
    using C = SideConstants<Us>;
    const Square rook_to = C::BackRankBase + (f < t ? 5 : 3);
    const Bitboard occ = context.occupancy & ~square_bb[f] & ~square_bb[t];
    const Square enemy_king = lowest_square(context.enemy_king);
    return (context.attacks->rook_attacks(enemy_king, occ) & square_bb[rook_to]) != 0;
}

template <Side Us>
bool en_passant_checks(const MoveGenContext& context,
                       const ChessPosition& position,
                       Square f,
                       Square t) {
    using C = SideConstants<Us>;
    const Square victim = t - C::Up;
    const Bitboard occ = (context.occupancy & ~square_bb[f] & ~square_bb[victim]) | square_bb[t];
    Bitboard rook_rays, bishop_rays;
    return slider_sees_king<Us>(context, position, occ, rook_rays, bishop_rays)
           || (context.pawn_check_squares & square_bb[t]) != 0;
}

template <Side Us>
Move gives_check_for(const MoveGenContext& context, const ChessPosition& position, Move m) {
    m.set_check(false);
    m.set_xcode(xmove_t::xnormal_move);
    if (m.word == 0 || context.enemy_king == 0)
        return m;
    const Square f = m.from();
    const Square t = m.to();
    bool check = false;
    switch (m.code()) {
    case MoveCode::nullmove: break;
    case MoveCode::normal_move:
        check = normal_move_checks<Us>(context, position, f, t, m.piece());
        break;
    case MoveCode::promo_queen:
    case MoveCode::promo_rook:
    case MoveCode::promo_bishop:
    case MoveCode::promo_knight:
        check = promotion_checks<Us>(context, position, f, t, m.code());
        break;
    case MoveCode::castling: check = castling_checks<Us>(context, f, t); break;
    case MoveCode::en_passant: check = en_passant_checks<Us>(context, position, f, t); break;
    }
    m.set_check(check);
    return m;
}

// --- legality ---------------------------------------------------------------------------

// Is the line from the own king to x-ray attacker `a` still blocked, or closed by the
// move to `t`, once the board holds `occ`?
inline bool line_closed(const MoveGenContext& context,
                        Square king,
                        Square a,
                        Square t,
                        Bitboard occ) {
    return (context.lines->between[king][a] & occ) != 0
           || (context.lines->line_segment[king][a] & square_bb[t]) != 0;
}

inline bool piece_move_is_legal(const MoveGenContext& context, bool in_check, Square f, Square t) {
    const Bitboard from = square_bb[f];
    if (!in_check && !(context.pinned & from))
        return true;
    const Square king = lowest_square(context.own_king);
    const Bitboard others = context.occupancy & ~from;
    for (int i = 0; i < context.xray_count; ++i) {
        if (!line_closed(context, king, context.xray_attackers[i], t, others))
            return false;
    }
    return true;
}

// Both pawns leave their squares, which can open a line no single pin describes (the two
// pawns side by side between king and rook). The full test with both removed is the
// exact one; it is used in and out of check alike, because a test that keeps the victim
// on the board can accept a capture that opens the rank while it blocks another checker.
template <Side Us>
bool en_passant_is_legal(const MoveGenContext& context, Square f, Square t) {
    using C = SideConstants<Us>;
    const Square victim = t - C::Up;
    const Square king = lowest_square(context.own_king);
    const Bitboard remaining = context.occupancy & ~square_bb[f] & ~square_bb[victim];
    for (int i = 0; i < context.xray_count; ++i) {
        const Square a = context.xray_attackers[i];
        if (a != victim && !line_closed(context, king, a, t, remaining))
            return false;
    }
    return true;
}

// The king is taken off its square first, so it cannot step back along a checking line.
template <Side Us>
bool king_move_is_legal(const MoveGenContext& context,
                        const ChessPosition& position,
                        Square f,
                        Square t) {
    const Bitboard occ = context.occupancy & ~square_bb[f];
    return attackers_with<Us>(context, position, t, occ) == 0;
}

template <Side Us>
bool is_legal_for(const MoveGenContext& context, const ChessPosition& position, Move m) {
    const Square f = m.from();
    const Square t = m.to();
    if (m.code() == MoveCode::en_passant)
        return en_passant_is_legal<Us>(context, f, t);
    if (piece_kind(m.piece()) == king)
        return king_move_is_legal<Us>(context, position, f, t);
    return piece_move_is_legal(context, position.in_check(), f, t);
}

// --- generation -------------------------------------------------------------------------

// Adds up the sizes of square sets with one pop count for their union and one more for
// each set that shares squares with the sets before it: the sum is the union's size plus
// the squares counted again, and the destinations of different men seldom meet.
struct DestinationCount {
    Bitboard reached = 0;
    int again = 0;

    void add(Bitboard destinations) {
        const Bitboard shared = reached & destinations;
        if (shared)
            again += pop_count(shared);
        reached |= destinations;
    }
    int total() const { return pop_count(reached) + again; }
};

// The squares castling needs: the king's path (its square and destination included),
// which must not be attacked, and every square of the king's and rook's paths but their
// own two, which must be empty.
struct CastlingPaths {
    Bitboard king;
    Bitboard others;
};

constexpr Bitboard rank1_span(int a, int b) {
    const int low = a < b ? a : b;
    const int high = a < b ? b : a;
    return ((Bitboard(2) << high) - 1) & ~((Bitboard(1) << low) - 1);
}

// By king file and rook file on the first rank; shifted up for black.
constexpr std::array<std::array<CastlingPaths, 8>, 8> make_castling_path_table() {
    std::array<std::array<CastlingPaths, 8>, 8> table{};
    for (int king_file = 0; king_file < 8; ++king_file) {
        for (int rook_file = 0; rook_file < 8; ++rook_file) {
            const bool h_side = king_file < rook_file;
            const Bitboard king_path = rank1_span(king_file, h_side ? 6 : 2);
            const Bitboard rook_path = rank1_span(rook_file, h_side ? 5 : 3);
            const Bitboard movers = square_bb[king_file] | square_bb[rook_file];
            table[king_file][rook_file] = {king_path, (king_path | rook_path) & ~movers};
        }
    }
    return table;
}

constexpr std::array<std::array<CastlingPaths, 8>, 8> CastlingPathTable =
    make_castling_path_table();

// With Counting set, moves are only counted (no words, no check bits, no sorting): the
// same legality tests, for counting the leaves of a perft tree without building them.
template <Side Us, bool Counting = false>
struct Generator {
    MoveGenContext& context;
    const ChessPosition& position;
    const MoveMap& map;
    MoveEntry* entries;  // unused when counting
    int& count;
    bool in_check;

    void append(Move m) {
        if constexpr (!Counting)
            entries[count] = MoveEntry{gives_check_for<Us>(context, position, m), 0};
        ++count;
        ++context.count;
    }

    // Quiet: every destination is empty, so no move captures.
    template <bool Quiet = false>
    void add_piece_moves(Square f, Bitboard destinations, bool king_move) {
        if (!destinations)
            return;
        const bool unpinned = !king_move && !in_check && !(context.pinned & square_bb[f]);
        if constexpr (Counting) {
            if (unpinned) {
                const int n = pop_count(destinations);
                count += n;
                context.count += n;
                return;
            }
        } else {
            if (unpinned && !(context.discoverers & square_bb[f])) {
                add_free_moves<Quiet>(f, destinations);
                return;
            }
        }
        const Piece p = position.piece_on(f);
        while (destinations) {
            const Square t = pop_lowest(destinations);
            const bool legal = king_move ? king_move_is_legal<Us>(context, position, f, t)
                                         : piece_move_is_legal(context, in_check, f, t);
            if (legal)
                append(Move(f, t, MoveCode::normal_move, p, position.piece_on(t)));
        }
    }

    // A man that is neither pinned nor able to uncover a check: every destination is
    // legal, and the move checks exactly when it lands on a check square of its kind.
    template <bool Quiet>
    void add_free_moves(Square f, Bitboard destinations) {
        const Piece p = position.piece_on(f);
        const Bitboard checks = direct_check_squares(piece_kind(p));
        const std::uint32_t word = Move(f, 0, MoveCode::normal_move, p, no_piece).word;
        while (destinations) {
            const Square t = pop_lowest(destinations);
            const std::uint32_t check = std::uint32_t(checks >> t & 1);
            const std::uint32_t capture = Quiet ? 0 : std::uint32_t(position.piece_on(t));
            const Move m(word | std::uint32_t(t) | check << 15 | capture << 16);
            entries[count++] = MoveEntry{m, 0};
            ++context.count;
        }
    }

    Bitboard direct_check_squares(int kind) const {
        switch (kind) {
        case pawn: return context.pawn_check_squares;
        case knight: return context.knight_check_squares;
        case bishop: return context.bishop_check_squares;
        case rook: return context.rook_check_squares;
        case queen: return context.rook_check_squares | context.bishop_check_squares;
        default: return 0;
        }
    }

    template <bool Quiet = false>
    void add_kind(int kind, Bitboard allowed) {
        const bool king_move = kind == king;
        for (Bitboard b = position.pieces(SideConstants<Us>::Own + kind); b;) {
            const Square f = pop_lowest(b);
            add_piece_moves<Quiet>(f, map.targets[f] & allowed, king_move);
        }
    }

    void add_promotions(Square f, Square t) {
        if (!piece_move_is_legal(context, in_check, f, t))
            return;
        const Piece p = position.piece_on(f);
        const Piece x = position.piece_on(t);
        for (MoveCode code : {MoveCode::promo_queen, MoveCode::promo_rook, MoveCode::promo_bishop,
                              MoveCode::promo_knight})
            append(Move(f, t, code, p, x));
    }

    void add_en_passant(Square f) {
        const Square e = position.state().en_passant;
        if (e == NoSquare)
            return;
        const int step = Us == white ? e - f : f - e;
        const int file_distance = file_of(e) - file_of(f);
        if ((step != 7 && step != 9) || file_distance < -1 || file_distance > 1)
            return;
        if (en_passant_is_legal<Us>(context, f, e))
            append(Move(f, e, MoveCode::en_passant, position.piece_on(f),
                        make_piece(SideConstants<Us>::Them, pawn)));
    }

    void captures() {
        using C = SideConstants<Us>;
        const int first = count;
        context.targets = context.enemy_occupancy & ~context.enemy_king;
        // Most pawns capture nothing and stand short of promoting: only those that can
        // capture, take en passant or promote are visited.
        const Bitboard pawns = position.pieces(C::Own + pawn);
        const Square e = position.state().en_passant;
        Bitboard movers = pawns & (C::pawn_sources(context.targets) | C::LastStepRank);
        if (e != NoSquare)
            movers |= pawns & C::pawn_sources(square_bb[e]);
        for (Bitboard b = movers; b;) {
            const Square f = pop_lowest(b);
            const Bitboard reach = pawn_targets<Us>(position, f);
            add_piece_moves(f, reach & context.targets & ~C::PromotionRank, false);
            add_en_passant(f);
            for (Bitboard promo = reach & C::PromotionRank & ~context.enemy_king; promo;)
                add_promotions(f, pop_lowest(promo));
        }
        for (int kind : {knight, bishop, rook, queen, king})
            add_kind(kind, context.targets);
        if constexpr (!Counting)
            sort_by_captured_value(first);
    }

    // Stable insertion sort, highest captured value first; promotions without a capture
    // end up last.
    void sort_by_captured_value(int first) {
        for (int i = first + 1; i < count; ++i) {
            const MoveEntry entry = entries[i];
            const int value = captured_value(entry.move);
            int j = i;
            while (j > first && captured_value(entries[j - 1].move) < value) {
                entries[j] = entries[j - 1];
                --j;
            }
            entries[j] = entry;
        }
    }

    static int captured_value(Move m) {
        const int kind = piece_kind(m.capture());
        if (kind == 7)
            throw std::logic_error("Piece::abs_value out of range:");
        return AbsValueByKind[kind];
    }

    // Not in check, every unpinned man but the king is counted by whole target sets, and
    // unpinned pawns all at once; pinned men, the king, en passant and castling take the
    // per-move tests. Needs no move map.
    void count_out_of_check() {
        using C = SideConstants<Us>;
        const AttackTables& at = *context.attacks;
        const Bitboard occ = context.occupancy;
        const Bitboard allowed = ~context.own_occupancy & ~context.enemy_king;
        const Bitboard* p = position.board.pieces;
        const Bitboard pinned = context.pinned;
        DestinationCount moves;
        for (Bitboard b = p[C::Own + knight] & ~pinned; b;)
            moves.add(at.knight_attacks(pop_lowest(b)) & allowed);
        for (Bitboard b = p[C::Own + bishop] & ~pinned; b;)
            moves.add(at.bishop_attacks(pop_lowest(b), occ) & allowed);
        for (Bitboard b = p[C::Own + rook] & ~pinned; b;)
            moves.add(at.rook_attacks(pop_lowest(b), occ) & allowed);
        for (Bitboard b = p[C::Own + queen] & ~pinned; b;) {
            const Square f = pop_lowest(b);
            moves.add(at.queen_attacks(f, occ) & allowed);
        }
        count_pawn_moves(moves);
        count += moves.total();
        const Bitboard pinned_pieces =
            (p[C::Own + knight] | p[C::Own + bishop] | p[C::Own + rook] | p[C::Own + queen])
            & pinned;
        for (Bitboard b = pinned_pieces; b;) {
            const Square f = pop_lowest(b);
            add_piece_moves(f, piece_attacks(f, occ) & allowed, false);
        }
        count_king_moves(allowed);
        count_pinned_pawn_moves();
        castling();
        context.count = count;
    }

    Bitboard piece_attacks(Square f, Bitboard occ) const {
        const AttackTables& at = *context.attacks;
        switch (piece_kind(position.piece_on(f))) {
        case knight: return at.knight_attacks(f);
        case bishop: return at.bishop_attacks(f, occ);
        case rook: return at.rook_attacks(f, occ);
        default: return at.queen_attacks(f, occ);
        }
    }

    // Squares the enemy pawns or king attack are ruled out together; the rest take the
    // knight and slider tests, a slider test only when such a slider stands on a line
    // through the square (the same verdict as the full attack test, for less work).
    void count_king_moves(Bitboard allowed) {
        using C = SideConstants<Us>;
        const AttackTables& at = *context.attacks;
        const Square k = lowest_square(context.own_king);
        Bitboard destinations = at.king_attacks(k) & allowed;
        if (!destinations)
            return;
        const Bitboard* p = position.board.pieces;
        const Bitboard enemy_king_reach =
            context.enemy_king ? at.king_attacks(lowest_square(context.enemy_king)) : 0;
        destinations &=
            ~SideConstants<C::Them>::pawn_attacks(p[C::Enemy + pawn]) & ~enemy_king_reach;
        const Bitboard occ = context.occupancy & ~square_bb[k];
        const Bitboard queens = p[C::Enemy + queen];
        const Bitboard diagonal = p[C::Enemy + bishop] | queens;
        const Bitboard straight = p[C::Enemy + rook] | queens;
        const LineTables& lines = *context.lines;
        while (destinations) {
            const Square t = pop_lowest(destinations);
            const bool attacked =
                (at.knight_attacks(t) & p[C::Enemy + knight])
                || ((lines.bishop_lines[t] & diagonal) && (at.bishop_attacks(t, occ) & diagonal))
                || ((lines.rook_lines[t] & straight) && (at.rook_attacks(t, occ) & straight));
            count += !attacked;
        }
    }

    // Unpinned pawns by whole sets of steps and captures; a step or capture onto the last
    // rank stands for four promotions.
    void count_pawn_moves(DestinationCount& moves) {
        using C = SideConstants<Us>;
        const Bitboard free = position.pieces(C::Own + pawn) & ~context.pinned;
        const Bitboard empty = ~context.occupancy;
        const Bitboard targets = context.enemy_occupancy & ~context.enemy_king;
        const Bitboard single = C::step(free) & empty;
        const Bitboard double_step = C::step(single & C::DoubleStepRank) & empty;
        const Bitboard west =
            (Us == white ? (free & NotFileA) << 7 : (free & NotFileA) >> 9) & targets;
        const Bitboard east =
            (Us == white ? (free & NotFileH) << 9 : (free & NotFileH) >> 7) & targets;
        moves.add(single | double_step);
        moves.add(west);
        moves.add(east);
        if ((single | west | east) & C::PromotionRank) {
            count += 3
                     * (pop_count(single & C::PromotionRank) + pop_count(west & C::PromotionRank)
                        + pop_count(east & C::PromotionRank));
        }
    }

    // Pinned pawns and en-passant captures take the per-move tests.
    void count_pinned_pawn_moves() {
        using C = SideConstants<Us>;
        const Bitboard pawns = position.pieces(C::Own + pawn);
        for (Bitboard b = pawns & context.pinned; b;) {
            const Square f = pop_lowest(b);
            for (Bitboard t = pawn_targets<Us>(position, f) & ~context.enemy_king; t;) {
                const Square to = pop_lowest(t);
                if (piece_move_is_legal(context, false, f, to))
                    count += (square_bb[to] & C::PromotionRank) ? 4 : 1;
            }
        }
        const Square e = position.state().en_passant;
        if (e != NoSquare) {
            for (Bitboard b = pawns & C::pawn_sources(square_bb[e]); b;)
                add_en_passant(pop_lowest(b));
        }
    }

    void quiets() {
        const Bitboard empty = ~context.occupancy;
        for (int kind : {queen, rook, knight, bishop})
            add_kind<true>(kind, empty);
        pawn_pushes(empty);
        add_kind<true>(king, empty);
        castling();
    }

    // Steps onto the promotion rank are promotions, generated with the captures. The pawns
    // that can step are found for all pawns at once; each then takes its one or two steps
    // through the same per-man path as any other man, in the same order.
    void pawn_pushes(Bitboard empty) {
        using C = SideConstants<Us>;
        const Bitboard pawns = position.pieces(C::Own + pawn);
        const Bitboard single = C::step(pawns) & empty;
        const Bitboard twice = C::step(single & C::DoubleStepRank) & empty;
        for (Bitboard b = C::step_back(single & ~C::PromotionRank); b;) {
            const Square f = pop_lowest(b);
            add_piece_moves<true>(f, square_bb[f + C::Up] | (square_bb[f + 2 * C::Up] & twice),
                                  false);
        }
    }

    void castling() {
        using C = SideConstants<Us>;
        const std::uint16_t rights = position.state().castling_rights;
        unsigned own_rights = Us == white ? rights & 0xFFu : rights >> 8;
        if (!own_rights)
            return;
        const Square k = lowest_square(context.own_king);
        while (own_rights) {
            const Square r = C::BackRankBase + lowest_square(own_rights);
            own_rights &= own_rights - 1;
            if (castling_allowed(k, r))
                append(Move(k, r, MoveCode::castling, C::Own + king, no_piece));
        }
    }

    // The king's path (its square and destination included) and the rook's path must be
    // free of other men and the king's path of attacks, and the king must not stand on its
    // destination under a rook or queen once the castling rook is gone.
    bool castling_allowed(Square k, Square r) const {
        using C = SideConstants<Us>;
        const CastlingPaths paths = castling_paths(k, r);
        if (paths.others & context.occupancy)
            return false;
        for (Bitboard b = paths.king; b;) {
            if (attackers_with<Us>(context, position, pop_lowest(b), context.occupancy))
                return false;
        }
        const Bitboard* p = position.board.pieces;
        const Bitboard rank_attackers = p[C::Enemy + rook] | p[C::Enemy + queen];
        const Bitboard occ = context.occupancy & ~square_bb[k] & ~square_bb[r];
        const Square king_to = C::BackRankBase + (k < r ? 6 : 2);
        return (context.attacks->rook_attacks(king_to, occ) & rank_attackers) == 0;
    }

    // Castling rights exist only while the king stands on its back rank, so the paths come
    // from a small table by files; the line tables serve any other square.
    CastlingPaths castling_paths(Square k, Square r) const {
        using C = SideConstants<Us>;
        if ((k & 56) == C::BackRankBase) {
            const CastlingPaths& rank1 = CastlingPathTable[file_of(k)][file_of(r)];
            return {rank1.king << C::BackRankBase, rank1.others << C::BackRankBase};
        }
        const LineTables& lines = *context.lines;
        const bool h_side = k < r;
        const Square king_to = C::BackRankBase + (h_side ? 6 : 2);
        const Square rook_to = C::BackRankBase + (h_side ? 5 : 3);
        const Bitboard both = lines.line_segment[k][king_to] | lines.line_segment[r][rook_to];
        return {lines.line_segment[k][king_to], both & ~square_bb[k] & ~square_bb[r]};
    }
};

}  // namespace

void move_map(const ChessPosition& position, MoveMap& map) {
    if (position.side_to_move() == white)
        move_map_for<white>(position, map);
    else
        move_map_for<black>(position, map);
}

void setup(MoveGenContext& context, const ChessPosition& position) {
    if (position.side_to_move() == white)
        setup_for<white>(context, position);
    else
        setup_for<black>(context, position);
}

void king_xray_attackers(MoveGenContext& context, const ChessPosition& position) {
    if (position.side_to_move() == white)
        king_xray_attackers_for<white>(context, position);
    else
        king_xray_attackers_for<black>(context, position);
}

void generate_captures(MoveGenContext& context,
                       const ChessPosition& position,
                       const MoveMap& map,
                       MoveList& list) {
    const bool in_check = position.in_check();
    if (position.side_to_move() == white)
        Generator<white>{context, position, map, list.entries, list.count, in_check}.captures();
    else
        Generator<black>{context, position, map, list.entries, list.count, in_check}.captures();
}

void generate_quiets(MoveGenContext& context,
                     const ChessPosition& position,
                     const MoveMap& map,
                     MoveList& list) {
    const bool in_check = position.in_check();
    if (position.side_to_move() == white)
        Generator<white>{context, position, map, list.entries, list.count, in_check}.quiets();
    else
        Generator<black>{context, position, map, list.entries, list.count, in_check}.quiets();
}

Move gives_check(const MoveGenContext& context, const ChessPosition& position, Move m) {
    return position.side_to_move() == white ? gives_check_for<white>(context, position, m)
                                            : gives_check_for<black>(context, position, m);
}

bool is_legal(const MoveGenContext& context, const ChessPosition& position, Move m) {
    return position.side_to_move() == white ? is_legal_for<white>(context, position, m)
                                            : is_legal_for<black>(context, position, m);
}

void restrict_to(MoveList& list, const std::vector<Move>& moves) {
    if (moves.empty())
        return;
    int kept = 0;
    for (int i = 0; i < list.count; ++i) {
        const Move m = list.entries[i].move;
        const bool wanted = std::find(moves.begin(), moves.end(), m) != moves.end();
        bool seen = false;
        for (int j = 0; j < kept && !seen; ++j)
            seen = list.entries[j].move == m;
        if (wanted && !seen)
            list.entries[kept++] = list.entries[i];
    }
    list.count = kept;
}

namespace {

// Counting needs no check squares, and out of check the x-ray attackers only matter for
// pinned men and en passant.
template <Side Us>
void setup_for_counting(MoveGenContext& context, const ChessPosition& position) {
    const PositionState& st = position.state();
    setup_board_fields<Us>(context, position);
    context.xray_count = 0;
    if (st.in_check || (st.pinned & context.own_occupancy) || st.en_passant != NoSquare)
        king_xray_attackers_for<Us>(context, position);
}

template <Side Us>
int count_legal_moves_for(MoveGenContext& context, const ChessPosition& position) {
    setup_for_counting<Us>(context, position);
    int count = 0;
    MoveMap map;
    if (!position.in_check()) {
        Generator<Us, true>{context, position, map, nullptr, count, false}.count_out_of_check();
        return count;
    }
    move_map_for<Us>(position, map);
    Generator<Us, true> generator{context, position, map, nullptr, count, true};
    generator.captures();
    generator.quiets();
    return count;
}

}  // namespace

int count_legal_moves(MoveGenContext& context, const ChessPosition& position) {
    return position.side_to_move() == white ? count_legal_moves_for<white>(context, position)
                                            : count_legal_moves_for<black>(context, position);
}

void generate_legal_moves(MoveGenContext& context, const ChessPosition& position, MoveList& list) {
    MoveMap map;
    move_map(position, map);
    setup(context, position);
    list.clear();
    generate_captures(context, position, map, list);
    generate_quiets(context, position, map, list);
}

}  // namespace korvane
