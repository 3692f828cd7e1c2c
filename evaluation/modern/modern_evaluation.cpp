/*
 * Scores a position by adding signed feature counts times weights, always from White's view,
 * through one set of templates that runs with either of two accumulators: ScoreSum multiplies at
 * once, TraceSum keeps the counts. The pawn-only terms come first, because their entry of passers,
 * attacks and attack spans feeds the piece terms; evaluate() takes that entry from a cache, while
 * trace() computes it afresh. Terms then builds the attack sets of both sides and reads them for
 * passers, king danger and threats. Phase and endgame scale blend the two sums into a score, which
 * a recogniser may replace before evaluate() turns it to the side to move.
 */
#include "evaluation/modern/modern_evaluation.h"

#include <bit>

#include "evaluation/endgame_recognisers.h"
#include "evaluation/square_sets.h"

namespace korvane::modern {

namespace {

using Entry = ModernEvaluation::PawnEntry;

// The engine's accumulator: the weighted sums themselves.
class ScoreSum {
public:
    explicit ScoreSum(const Weights& w) : weights(w) {}

    // The count carries the sign, positive for White and negative for Black, and one index picks
    // the middle-game and the end-game weight together.
    void add(int index, int count) {
        mg += count * weights[std::size_t(index)].mg;
        eg += count * weights[std::size_t(index)].eg;
    }
    // Takes in pawn sums that already have their weights multiplied in, so a cache hit costs two
    // additions. TraceSum has no counterpart, because ready sums cannot be split back into counts.
    void add_sums(int pawn_mg, int pawn_eg) {
        mg += pawn_mg;
        eg += pawn_eg;
    }

    int mg = 0;
    int eg = 0;

private:
    const Weights& weights;
};

// The tuner's accumulator: the count of every weight.
class TraceSum {
public:
    explicit TraceSum(EvalTrace& t) : trace(t) {}

    // Counts accumulate, so a feature both sides have cancels to 0. The addition is done in int,
    // hence the cast back to the stored 16 bits.
    void add(int index, int count) {
        trace.coefficients[std::size_t(index)] =
            std::int16_t(trace.coefficients[std::size_t(index)] + count);
    }

private:
    EvalTrace& trace;
};

// Attack units a piece adds by kind when it attacks the enemy king's surroundings, and
// per square from which it could give a check the defender cannot answer by capturing.
constexpr int ZoneAttackUnits[7] = {0, 0, 2, 2, 3, 5, 0};
constexpr int SafeCheckUnits[7] = {0, 0, 3, 2, 4, 3, 0};

// Knights and bishops on the fourth to sixth rank, counted from their own side.
constexpr Bitboard OutpostRanks[2] = {Rank3 | Rank4 | Rank5, Rank4 | Rank5 | Rank6};

// Turns a count for Us into White's view; every term that works for one side multiplies by it or
// passes it as the count.
template <Side Us>
constexpr int sign() {
    return Us == white ? 1 : -1;
}

// Rank 0 is the side's own back rank and 7 its promotion rank, so one run of rank weights serves
// both colours: a black pawn with rank_of 6 gets 7 - 6 = 1, like a white pawn with rank_of 1.
template <Side Us>
constexpr int relative_rank(Square s) {
    return Us == white ? rank_of(s) : 7 - rank_of(s);
}

template <Side Us>
constexpr Bitboard forward(Bitboard b) {
    return Us == white ? shift_north(b) : shift_south(b);
}

template <Side Us>
constexpr Bitboard backward(Bitboard b) {
    return Us == white ? shift_south(b) : shift_north(b);
}

template <Side Us>
constexpr Bitboard fill_forward(Bitboard b) {
    return Us == white ? fill_north(b) : fill_south(b);
}

template <Side Us>
constexpr Bitboard fill_backward(Bitboard b) {
    return Us == white ? fill_south(b) : fill_north(b);
}

template <Side Us>
constexpr Bitboard pawn_attacks(Bitboard pawns) {
    return Us == white ? white_pawn_attacks(pawns) : black_pawn_attacks(pawns);
}

// The member of a non-empty set nearest to a side's own back rank.
template <Side Us>
Square rearmost(Bitboard b) {
    return Us == white ? lowest_square(b) : Square(63 - std::countl_zero(b));
}

// The pawn-only terms of one side, and its part of the pawn entry.
template <Side Us, typename Acc>
void pawn_terms(Bitboard own, Bitboard enemy, Acc& acc, Entry& entry) {
    // A pawn can be doubled as well as isolated, and "rear" means every pawn with an own pawn
    // ahead on its file: White pawns on c2, c3 and c4 count twice, for c2 and c3.
    constexpr int Sign = sign<Us>();
    const Bitboard isolated = own & ~shift_sideways(fill_files(own));
    // Only the rear pawn of a file pays for doubling; only the front one can be passed.
    const Bitboard rear = own & fill_backward<Us>(backward<Us>(own));
    const Bitboard enemy_attacks = pawn_attacks<Us ^ 1>(enemy);
    // Squares level with or ahead of an own pawn on a neighbouring file. A pawn outside this set
    // has no neighbour beside or behind it that could come up to defend it.
    const Bitboard supportable = fill_forward<Us>(shift_sideways(own));
    // The last set holds the squares whose next square forward is hit by an enemy pawn. With White
    // pawns on d4 and e3 and a black pawn on d5, e4 is attacked and d4 has already gone past e3,
    // so e3 is backward. Isolated pawns are left out, so that no pawn pays for both.
    const Bitboard backward_pawns = own & ~isolated & ~supportable & backward<Us>(enemy_attacks);
    acc.add(IsolatedPawnIndex, Sign * pop_count(isolated));
    acc.add(DoubledPawnIndex, Sign * pop_count(rear));
    acc.add(BackwardPawnIndex, Sign * pop_count(backward_pawns));

    const Bitboard own_attacks = pawn_attacks<Us>(own);
    // A pawn is connected when an own pawn stands right beside it or defends it; one that meets
    // both tests still counts once.
    for (Bitboard b = own & (shift_sideways(own) | own_attacks); b;)
        acc.add(ConnectedPawnFirst + relative_rank<Us>(pop_lowest(b)), Sign);

    // The squares an enemy pawn still has to cross. A pawn on one of them, or on a file beside
    // them, can be stopped or captured on its way. Against a black pawn on e5, a White pawn on d4
    // is not passed, but one on d5 is already beyond it.
    const Bitboard enemy_front = fill_backward<Us>(backward<Us>(enemy));
    const Bitboard passed = own & ~(enemy_front | shift_sideways(enemy_front)) & ~rear;
    for (Bitboard b = passed; b;)
        acc.add(PassedPawnFirst + relative_rank<Us>(pop_lowest(b)), Sign);

    entry.passed[Us] = passed;
    entry.attacks[Us] = own_attacks;
    // What the pawns attack now or could attack after advancing straight ahead; the other side's
    // outposts are tested against it.
    entry.attack_span[Us] = fill_forward<Us>(own_attacks);
}

// The result may depend on nothing but the two pawn sets, since probe_pawns() stores it under the
// pawn key. A term that also looked at a king or a piece would go stale in the cache.
template <typename Acc>
void analyse_pawns(Bitboard white_pawns, Bitboard black_pawns, Acc& acc, Entry& entry) {
    pawn_terms<white>(white_pawns, black_pawns, acc, entry);
    pawn_terms<black>(black_pawns, white_pawns, acc, entry);
}

// One evaluation's work space: the attack sets the terms build up and read.
template <typename Acc>
class Terms {
public:
    Terms(const ChessPosition& p, const Entry& e, Acc& a) : pos(p), pawns(e), acc(a) {}

    // The order matters: pieces() must have run for both sides before passers(), king_danger() and
    // threats(), which read the attack sets of the opponent too. Run earlier, they would see empty
    // sets and take attacked squares for safe.
    void run() {
        material_and_squares();
        pieces<white>();
        pieces<black>();
        passers<white>();
        passers<black>();
        shelter<white>();
        shelter<black>();
        king_danger<white>();
        king_danger<black>();
        threats<white>();
        threats<black>();
        king_to_pawns<white>();
        king_to_pawns<black>();
        acc.add(TempoIndex, pos.side_to_move() == white ? 1 : -1);
    }

private:
    const ChessPosition& pos;
    const Entry& pawns;
    Acc& acc;
    // Unions over all pieces of a kind, so a square two knights reach is one bit. Terms that count
    // bits here count squares or targets, not attackers.
    Bitboard attacked_by[2][7] = {};
    Bitboard attacked[2] = {};
    int attack_units[2] = {};

    // Points at the slot before the side's pawns, so that the result can be indexed by piece kind.
    // It relies on a side's bitboards lying next to each other in kind order.
    const Bitboard* own_pieces(Side side) const { return pos.board.pieces + make_piece(side, 0); }

    // Kings have square weights but no material weight, as their count difference would be 0
    // anyway.
    void material_and_squares() {
        for (int kind = pawn; kind <= king; ++kind) {
            const Bitboard w = pos.pieces(make_piece(white, kind));
            const Bitboard b = pos.pieces(make_piece(black, kind));
            if (kind != king)
                acc.add(MaterialFirst + kind - pawn, pop_count(w) - pop_count(b));
            // Square weights lie in blocks of 64 per kind, pawns first, written from White's side.
            // Black squares are flipped by rank, so knights on b1 and b8 use the same weight and
            // cancel.
            const int first = PstFirst + (kind - pawn) * 64;
            for (Bitboard x = w; x;)
                acc.add(first + pop_lowest(x), 1);
            for (Bitboard x = b; x;)
                acc.add(first + flip_rank(pop_lowest(x)), -1);
        }
    }

    // The last branch takes whatever kind is left, so Kind has to be knight, bishop, rook or
    // queen.
    template <Side Us, int Kind>
    Bitboard attacks_from(Square s) const {
        const AttackTables& t = *pos.attacks;
        if constexpr (Kind == knight)
            return t.knight_attacks(s);
        else if constexpr (Kind == bishop)
            return t.bishop_attacks(s, pos.occupancy());
        else if constexpr (Kind == rook)
            return t.rook_attacks(s, pos.occupancy());
        else
            return t.queen_attacks(s, pos.occupancy());
    }

    // Mobility, outposts, rook files and attacks on the enemy king's surroundings of every
    // piece of one kind.
    template <Side Us, int Kind, int MobilityFirst>
    void kind_terms(Bitboard area, Bitboard enemy_zone) {
        // MobilityFirst must start a run with an entry for each possible square count, from 0 up
        // to the most the kind can reach.
        constexpr int Sign = sign<Us>();
        const Bitboard* own = own_pieces(Us);
        Bitboard all = 0;
        for (Bitboard b = own[Kind]; b;) {
            const Square s = pop_lowest(b);
            const Bitboard a = attacks_from<Us, Kind>(s);
            all |= a;
            // The count selects a weight instead of multiplying one: a knight with three usable
            // squares adds one to entry MobilityFirst + 3, and a piece with none has an entry of
            // its own.
            acc.add(MobilityFirst + pop_count(a & area), Sign);
            // Added once per piece however many of the squares it hits, and tested on the full
            // attack set, not on the mobility area. Two knights and a queen that touch the zone
            // give 2 + 2 + 5 = 9.
            if (a & enemy_zone)
                attack_units[Us] += ZoneAttackUnits[Kind];
            if constexpr (Kind == knight || Kind == bishop) {
                // An outpost is defended by an own pawn and lies outside the enemy's attack span,
                // so no enemy pawn can attack it by just walking up its file.
                if (square_bb[s] & OutpostRanks[Us] & pawns.attacks[Us]
                    & ~pawns.attack_span[Us ^ 1])
                    acc.add(Kind == knight ? KnightOutpostIndex : BishopOutpostIndex, Sign);
                // A pawn just in front shields the minor from attacks along the file.
                if (forward<Us>(square_bb[s]) & (own[pawn] | own_pieces(Us ^ 1)[pawn]))
                    acc.add(MinorBehindPawnIndex, Sign);
            }
            if constexpr (Kind == bishop) {
                const Bitboard colour = (square_bb[s] & LightSquares) ? LightSquares : DarkSquares;
                // The count is per bishop: with one on each colour, every own pawn is counted
                // once.
                acc.add(BishopColourPawnsIndex, Sign * pop_count(own[pawn] & colour));
            }
            if constexpr (Kind == rook) {
                rook_file<Us>(s);
                rook_on_seventh<Us>(s);
            }
        }
        attacked_by[Us][Kind] = all;
        attacked[Us] |= all;
    }

    template <Side Us>
    void rook_file(Square s) {
        const Bitboard file = file_bb(file_of(s));
        // The whole file is tested, so an own pawn behind the rook also rules out both bonuses.
        if (!(file & pos.pieces(make_piece(Us, pawn)))) {
            const bool open = !(file & pos.pieces(make_piece(Us ^ 1, pawn)));
            acc.add(open ? RookOpenFileIndex : RookSemiOpenFileIndex, sign<Us>());
        }
    }

    // A rook on the seventh that pins the enemy king to its back rank or eats its pawns.
    template <Side Us>
    void rook_on_seventh(Square s) {
        constexpr Side Them = Us ^ 1;
        if (relative_rank<Us>(s) != 6)
            return;
        const Bitboard seventh = rank_bb(rank_of(s));
        if (relative_rank<Us>(pos.king_square(Them)) == 7
            || (seventh & pos.pieces(make_piece(Them, pawn))))
            acc.add(RookOnSeventhIndex, sign<Us>());
    }

    template <Side Us>
    void pieces() {
        constexpr Side Them = Us ^ 1;
        // Captures count as mobility, own-occupied squares and those the enemy pawns attack do
        // not. The enemy pawn attacks come from the pawn entry, so they are ready before the
        // enemy's own pieces() call.
        const Bitboard area = ~pos.occupancy_of(Us) & ~pawns.attacks[Them];
        const Square enemy_king = pos.king_square(Them);
        // The king's attack set lacks its own square; adding it lets a piece that gives check
        // count as an attacker.
        const Bitboard enemy_zone = pos.attacks->king_attacks(enemy_king) | square_bb[enemy_king];
        attacked_by[Us][pawn] = pawns.attacks[Us];
        attacked_by[Us][king] = pos.attacks->king_attacks(pos.king_square(Us));
        // This assignment must come before the kind_terms() calls, which only add their attacks to
        // the set.
        attacked[Us] = attacked_by[Us][pawn] | attacked_by[Us][king];
        kind_terms<Us, knight, MobilityKnightFirst>(area, enemy_zone);
        kind_terms<Us, bishop, MobilityBishopFirst>(area, enemy_zone);
        kind_terms<Us, rook, MobilityRookFirst>(area, enemy_zone);
        kind_terms<Us, queen, MobilityQueenFirst>(area, enemy_zone);
        const Bitboard bishops = pos.pieces(make_piece(Us, bishop));
        // Two bishops on the same colour, possible after a promotion, do not make a pair.
        if ((bishops & LightSquares) && (bishops & DarkSquares))
            acc.add(BishopPairIndex, sign<Us>());
    }

    // Passers whose way is clear, and how near each king is to the square in front.
    template <Side Us>
    void passers() {
        constexpr int Sign = sign<Us>();
        const Square own_king = pos.king_square(Us);
        const Square enemy_king = pos.king_square(Us ^ 1);
        for (Bitboard b = pawns.passed[Us]; b;) {
            const Square s = pop_lowest(b);
            const int rank = relative_rank<Us>(s);
            const Bitboard path = fill_forward<Us>(forward<Us>(square_bb[s]));
            // One step ahead is always on the board, because a pawn on its last rank would have
            // been promoted.
            const Square stop = Us == white ? s + 8 : s - 8;
            // The three tests are independent and can add up. A free path is empty up to the
            // promotion square but may be attacked; a safe path is unattacked but may be blocked;
            // advancing looks at the next square alone and needs it both empty and unattacked.
            if (!(path & pos.occupancy()))
                acc.add(PassedFreePathFirst + rank, Sign);
            if (!(square_bb[stop] & (pos.occupancy() | attacked[Us ^ 1])))
                acc.add(PassedCanAdvanceFirst + rank, Sign);
            if (!(path & attacked[Us ^ 1]))
                acc.add(PassedSafePathFirst + rank, Sign);
            acc.add(PassedOwnKingFirst + square_distance(own_king, stop), Sign);
            acc.add(PassedEnemyKingFirst + square_distance(enemy_king, stop), Sign);
        }
    }

    // The own pawns in front of the king and the enemy pawns coming at it, on the king's
    // file and the files beside it.
    template <Side Us>
    void shelter() {
        constexpr int Sign = sign<Us>();
        const Square k = pos.king_square(Us);
        // Includes the king's own rank, so a pawn beside the king still counts, while pawns behind
        // it do not.
        const Bitboard ahead = fill_forward<Us>(rank_bb(rank_of(k)));
        const Bitboard own = pos.pieces(make_piece(Us, pawn)) & ahead;
        const Bitboard enemy = pos.pieces(make_piece(Us ^ 1, pawn)) & ahead;
        const int king_file = file_of(k);
        // A king on an edge file has two files to look at, any other king three.
        for (int f = king_file > 0 ? king_file - 1 : 0; f <= king_file + 1 && f < 8; ++f) {
            const int distance = f == king_file ? 0 : 1;
            const Bitboard own_on_file = own & file_bb(f);
            const Bitboard enemy_on_file = enemy & file_bb(f);
            // No pawn can stand on rank 0, so that entry is free to mean "no pawn on this file".
            const int own_rank = own_on_file ? relative_rank<Us>(rearmost<Us>(own_on_file)) : 0;
            const int enemy_rank =
                enemy_on_file ? relative_rank<Us>(rearmost<Us>(enemy_on_file)) : 0;
            // The king's file uses the first eight entries and both neighbours share the next
            // eight. For a White king on g1, a pawn on h2 picks entry 8 + 1 = 9; a black pawn on
            // h4, ranked from White's side, picks storm entry 8 + 3 = 11.
            acc.add(PawnShieldFirst + distance * 8 + own_rank, Sign);
            acc.add(PawnStormFirst + distance * 8 + enemy_rank, Sign);
        }
    }

    // Our attack on the enemy king: the zone attackers' units plus the safe checks.
    template <Side Us>
    void king_danger() {
        constexpr Side Them = Us ^ 1;
        const AttackTables& t = *pos.attacks;
        const Square k = pos.king_square(Them);
        // Attacks by the defending king count too, so a square next to it is safe for a check only
        // if the king does not reach it, which leaves contact checks out.
        const Bitboard safe = ~pos.occupancy_of(Us) & ~attacked[Them];
        // Lines run both ways: the squares a bishop on the king's square would reach are those
        // from which a bishop or queen checks it. The same holds for rooks and knights.
        const Bitboard diagonal = t.bishop_attacks(k, pos.occupancy()) & safe;
        const Bitboard straight = t.rook_attacks(k, pos.occupancy()) & safe;
        int units = attack_units[Us];
        units += SafeCheckUnits[knight]
                 * pop_count(t.knight_attacks(k) & safe & attacked_by[Us][knight]);
        units += SafeCheckUnits[bishop] * pop_count(diagonal & attacked_by[Us][bishop]);
        units += SafeCheckUnits[rook] * pop_count(straight & attacked_by[Us][rook]);
        units += SafeCheckUnits[queen] * pop_count((diagonal | straight) & attacked_by[Us][queen]);
        // Attacks without a queen have weights of their own, so the same number of units can be
        // worth less or more there.
        const int first =
            pos.pieces(make_piece(Us, queen)) ? KingDangerFirst : KingDangerNoQueenFirst;
        // Units index a table and are capped at its last entry. A knight and a queen on the zone
        // with one safe queen check give 2 + 5 + 3 = 10 units, entry 10 of the run.
        acc.add(first + (units < KingDangerCount ? units : KingDangerCount - 1), sign<Us>());
    }

    template <Side Us>
    void threats() {
        constexpr int Sign = sign<Us>();
        constexpr Side Them = Us ^ 1;
        const Bitboard* their = own_pieces(Them);
        const Bitboard minors = their[knight] | their[bishop];
        const Bitboard majors = their[rook] | their[queen];
        const Bitboard by_minors = attacked_by[Us][knight] | attacked_by[Us][bishop];
        // These terms count attacked pieces: a knight forked by two pawns is one hit. A piece may
        // score under several of them, and again as hanging.
        acc.add(PawnAttacksMinorIndex, Sign * pop_count(attacked_by[Us][pawn] & minors));
        acc.add(PawnAttacksMajorIndex, Sign * pop_count(attacked_by[Us][pawn] & majors));
        acc.add(MinorAttacksRookIndex, Sign * pop_count(by_minors & their[rook]));
        acc.add(MinorAttacksQueenIndex, Sign * pop_count(by_minors & their[queen]));
        acc.add(RookAttacksQueenIndex, Sign * pop_count(attacked_by[Us][rook] & their[queen]));
        const Bitboard hanging = (minors | majors) & attacked[Us] & ~attacked[Them];
        acc.add(HangingPieceIndex, Sign * pop_count(hanging));

        // Pawns that can step (or, from their first square, double-step) to a square the
        // enemy pawns do not hold and the enemy pieces do not win, and attack a piece there.
        constexpr Bitboard DoubleStepRank = Us == white ? Rank3 : Rank6;
        const Bitboard empty = ~pos.occupancy();
        Bitboard pushes = forward<Us>(own_pieces(Us)[pawn]) & empty;
        // A double step starts from the result of the single step, so a pawn blocked on its first
        // square gets neither.
        pushes |= forward<Us>(pushes & DoubleStepRank) & empty;
        pushes &= ~attacked_by[Them][pawn] & (attacked[Us] | ~attacked[Them]);
        acc.add(PawnPushThreatIndex,
                Sign * pop_count(pawn_attacks<Us>(pushes) & (minors | majors)));
    }

    // In the end game a king belongs near the pawns: the distance to the nearest one.
    template <Side Us>
    void king_to_pawns() {
        const Bitboard all_pawns = pos.pieces(white_pawn) | pos.pieces(black_pawn);
        // Without pawns there is no distance to measure, and neither side adds anything.
        if (!all_pawns)
            return;
        const Square k = pos.king_square(Us);
        // Starts at the largest distance on the board, so the index stays within eight entries.
        int nearest = 7;
        for (Bitboard b = all_pawns; b;) {
            const int d = square_distance(k, pop_lowest(b));
            nearest = d < nearest ? d : nearest;
        }
        acc.add(KingPawnDistanceFirst + nearest, sign<Us>());
    }
};

struct SideMaterial {
    int pawns;
    int knights;
    int bishops;
    int rooks;
    int queens;

    // Fixed piece values, only to tell which side is ahead and by how much.
    int pieces() const { return 3 * (knights + bishops) + 5 * rooks + 9 * queens; }
    int total() const { return pawns + pieces(); }
};

SideMaterial side_material(MaterialSignature s, Side side) {
    const Piece first = make_piece(side, pawn);
    // The initialiser follows the member order, pawns to queens, and needs the piece codes of a
    // side to be consecutive in that order.
    return {signature_count(s, first), signature_count(s, first + 1), signature_count(s, first + 2),
            signature_count(s, first + 3), signature_count(s, first + 4)};
}

// The full set of pieces gives 8 for the minors, 8 for the rooks and 8 for the queens, 24 in all.
// Promotions can push the sum higher, hence the cap.
int game_phase(const SideMaterial& w, const SideMaterial& b) {
    const int phase = w.knights + b.knights + w.bishops + b.bishops + 2 * (w.rooks + b.rooks)
                      + 4 * (w.queens + b.queens);
    return phase < MiddleGamePhase ? phase : MiddleGamePhase;
}

constexpr int OppositeBishopsScale = 64;
// Without pawns, a lead of at most a minor piece rarely wins, and a lone minor never does.
constexpr int PawnlessSmallLeadScale = 16;
constexpr int MinorPieceValue = 3;

bool opposite_bishops_alone(const ChessPosition& pos,
                            const SideMaterial& w,
                            const SideMaterial& b) {
    // One bishop already makes up the value of 3, so these tests exclude every other piece while
    // allowing any number of pawns.
    if (w.bishops != 1 || b.bishops != 1 || w.pieces() != 3 || b.pieces() != 3)
        return false;
    const bool white_light = pos.pieces(white_bishop) & LightSquares;
    const bool black_light = pos.pieces(black_bishop) & LightSquares;
    return white_light != black_light;
}

int endgame_scale(const ChessPosition& pos, const SideMaterial& w, const SideMaterial& b) {
    if (opposite_bishops_alone(pos, w, b))
        return OppositeBishopsScale;
    // With equal totals there is no stronger side to judge, so the score is left at full scale.
    if (w.total() == b.total())
        return FullScale;
    const SideMaterial& strong = w.total() > b.total() ? w : b;
    const SideMaterial& weak = w.total() > b.total() ? b : w;
    // Queen against rook leads by 9 - 5 = 4 and keeps the full scale. Rook against bishop leads by
    // 2 and gets the small one, and a lone knight against a bare king gets 0.
    if (strong.pawns != 0 || strong.pieces() - weak.pieces() > MinorPieceValue)
        return FullScale;
    return strong.pieces() <= MinorPieceValue ? 0 : PawnlessSmallLeadScale;
}

}  // namespace

ModernEvaluation::ModernEvaluation(const ChessPosition& bound, const Weights& w)
    : position(bound), weights(w), pawn_cache(std::make_unique<PawnEntry[]>(PawnCacheSize)) {}

// Cached sums contain the weights they were computed with, so entries are right only as long as
// those weights stay the same.
void ModernEvaluation::clear() {
    for (std::uint32_t i = 0; i < PawnCacheSize; ++i)
        pawn_cache[i] = PawnEntry{};
}

const ModernEvaluation::PawnEntry& ModernEvaluation::probe_pawns() {
    const std::uint64_t key = position.pawn_key();
    // The low key bits pick the slot, which needs PawnCacheSize to be a power of two. A different
    // pawn structure in the slot is simply overwritten, so the returned reference holds until the
    // next probe.
    PawnEntry& entry = pawn_cache[std::uint32_t(key) & (PawnCacheSize - 1)];
    // The flag keeps a blank slot from matching, whatever key value it happens to hold.
    if (entry.filled && entry.key == key)
        return entry;
    ScoreSum sum(weights);
    analyse_pawns(position.pieces(white_pawn), position.pieces(black_pawn), sum, entry);
    entry.key = key;
    entry.mg = sum.mg;
    entry.eg = sum.eg;
    entry.filled = true;
    return entry;
}

int ModernEvaluation::evaluate() {
    const MaterialHashTable::Entry& material = material_table.probe(position.material);
    const PawnEntry& pawns = probe_pawns();
    ScoreSum sum(weights);
    sum.add_sums(pawns.mg, pawns.eg);
    Terms<ScoreSum>(position, pawns, sum).run();

    const SideMaterial w = side_material(material.signature, white);
    const SideMaterial b = side_material(material.signature, black);
    int score = tapered_score(sum.mg, sum.eg, game_phase(w, b), endgame_scale(position, w, b));
    // The recogniser gets the finished general score as input, and its result replaces that score.
    if (material.kind != EndgameKind::none)
        score = recognise(material.kind, position, score);
    return position.side_to_move() == white ? score : -score;
}

void ModernEvaluation::trace(EvalTrace& out) {
    // TraceSum adds to what is there, so counts left from an earlier position would mix with the
    // new ones.
    out = EvalTrace{};
    TraceSum sum(out);
    PawnEntry pawns;
    // A cached entry holds weighted sums without their counts, so the pawns are analysed again
    // into a local entry, and the cache stays untouched.
    analyse_pawns(position.pieces(white_pawn), position.pieces(black_pawn), sum, pawns);
    Terms<TraceSum>(position, pawns, sum).run();

    const MaterialSignature signature = position.material.signature;
    const SideMaterial w = side_material(signature, white);
    const SideMaterial b = side_material(signature, black);
    out.phase = game_phase(w, b);
    out.scale = endgame_scale(position, w, b);
    // Marks positions where evaluate() would replace the general score, so that the counts alone
    // do not reproduce its result.
    out.recognised = endgame_kind(signature) != EndgameKind::none;
}

}  // namespace korvane::modern
