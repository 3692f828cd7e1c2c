/*
 * Turns a packed material signature into a centipawn score and an endgame kind. Both start by
 * unpacking the signature into one set of counts per side, and neither looks at where the pieces
 * stand. The score is a base sum that is then replaced or adjusted by exactly one of the pawnless,
 * drawish or trade-down rules, or returned as it is. The kind comes from totals over both sides
 * first, with helpers to sort out who owns what. The cache computes both together when a slot
 * holds another signature.
 */
#include "evaluation/material.h"

namespace korvane {

namespace {

struct SideCounts {
    int pawns;
    int knights;
    int bishops;
    int rooks;
    int queens;

    int minors() const { return knights + bishops; }
    int majors() const { return rooks + queens; }
    int pieces() const { return minors() + majors(); }
};

// Relies on the piece codes of a side running pawn, knight, bishop, rook, queen without gaps, in
// the same order as the fields of SideCounts.
SideCounts counts(MaterialSignature sig, Side side) {
    const Piece base = make_piece(side, pawn);
    return {signature_count(sig, base), signature_count(sig, base + 1),
            signature_count(sig, base + 2), signature_count(sig, base + 3),
            signature_count(sig, base + 4)};
}

// Too few pawns leave too little to win with, too many make the position rigid.
constexpr int PawnCountCorrection[9] = {-20, -15, -10, -5, 0, -5, -5, -10, -15};

// A second rook adds less than the first; when the pieces are otherwise even, the side with
// more rooks pays for them in proportion to its heavy pieces.
int rook_correction(const SideCounts& w, const SideCounts& b) {
    int d = 0;
    // With unequal queens no rook correction applies at all, not even the one for a second rook.
    if (w.queens != b.queens)
        return 0;
    if (w.rooks >= 2)
        d -= 25;
    if (b.rooks >= 2)
        d += 25;
    // Two rooks and a knight against a rook and two minors, no queens: 25 off for the second rook
    // and 25 * (2 - 1) here, so -50 for White. With a queen each it is -75.
    if (w.rooks != b.rooks && w.pieces() == b.pieces()) {
        if (b.rooks > w.rooks)
            d += 25 * (b.majors() - 1);
        else
            d -= 25 * (w.majors() - 1);
    }
    return d;
}

// A lone minor piece is worth less: it cannot mate and rarely wins on its own.
int minor_value(const SideCounts& c) { return c.pieces() <= 1 ? 250 : 325; }

int base_score(const SideCounts& w, const SideCounts& b) {
    // The table has nine entries, so a side may have at most eight pawns.
    int d = PawnCountCorrection[w.pawns] - PawnCountCorrection[b.pawns];
    d += rook_correction(w, b);
    if (w.bishops == 2)
        d += 50;
    if (b.bishops == 2)
        d -= 50;
    // The minor value is chosen per side, so gaining a second piece also lifts the first minor
    // from 250 to 325.
    return d + 100 * (w.pawns - b.pawns) + minor_value(w) * w.minors() - minor_value(b) * b.minors()
           + 525 * (w.rooks - b.rooks) + 1000 * (w.queens - b.queens);
}

// Without pawns small advantages rarely win; queen against rook is the exception.
int pawnless_score(int s, const SideCounts& w, const SideCounts& b) {
    // A lone knight against a bare king drops from 250 to 25, while 400 and above stays whole.
    // Division truncates towards zero, which keeps the score symmetric between the colours.
    if (s >= -399 && s <= 399)
        s /= 10;
    if (w.minors() + b.minors() == 0 && w.pieces() == b.pieces()) {
        if (w.queens == 1 && w.pieces() == 1 && b.rooks == 1 && b.pieces() == 1)
            return 450;
        if (b.queens == 1 && b.pieces() == 1 && w.rooks == 1 && w.pieces() == 1)
            return -450;
    }
    return s;
}

// Pawns are not checked here, so each caller adds its own pawn condition; the rook test below
// already demands none.
bool only_one_minor(const SideCounts& c) { return c.minors() == 1 && c.majors() == 0; }
bool only_one_rook(const SideCounts& c) { return c.pawns == 0 && c.rooks == 1 && c.pieces() == 1; }

// Material patterns known to be drawish whatever the raw count says; false when none fits.
bool drawish_pattern(const SideCounts& w, const SideCounts& b, int& score) {
    // The side with the minor has no pawn left to promote, so the score can only favour the pawns.
    // Against two black pawns the base score is +40 for White, but this gives -60.
    if (only_one_minor(w) && w.pawns == 0 && b.pieces() == 0 && b.pawns <= 2) {
        score = -30 * b.pawns;
        return true;
    }
    if (only_one_minor(b) && b.pawns == 0 && w.pieces() == 0 && w.pawns <= 2) {
        score = 30 * w.pawns;
        return true;
    }
    // The base score would be -170 here, clearly in favour of the rook.
    if (only_one_minor(w) && w.pawns == 1 && only_one_rook(b)) {
        score = 0;
        return true;
    }
    if (only_one_minor(b) && b.pawns == 1 && only_one_rook(w)) {
        score = 0;
        return true;
    }
    return false;
}

}  // namespace

int material_score(MaterialSignature signature) {
    const SideCounts w = counts(signature, white);
    const SideCounts b = counts(signature, black);
    const int s = base_score(w, b);
    if (w.pawns == 0 && b.pawns == 0)
        return pawnless_score(s, w, b);
    int pattern = 0;
    if (drawish_pattern(w, b, pattern))
        return pattern;
    // The side ahead wants to trade pieces and keep pawns.
    if (s > 70 && w.pawns > 0)
        return s + 10 * w.pawns - 10 * b.pieces();
    // Mirror of the case above, with signs reversed. There, five pawns and a rook against four
    // pawns and a rook give 95 + 50 - 10 = 135.
    if (s < -70 && b.pawns > 0)
        return s + 10 * w.pieces() - 10 * b.pawns;
    return s;
}

namespace {

// Expects exactly two minors on the board and nothing else but kings. Each test needs both on one
// side, so bishop against knight gives none.
EndgameKind two_minor_kind(const SideCounts& w, const SideCounts& b) {
    if (w.bishops == 2 || b.bishops == 2)
        return EndgameKind::two_bishops;
    if (w.knights == 2 || b.knights == 2)
        return EndgameKind::two_knights;
    if ((w.bishops == 1 && w.knights == 1) || (b.bishops == 1 && b.knights == 1))
        return EndgameKind::bishop_knight;
    return EndgameKind::none;
}

// Two majors on the same side, such as queen and rook against a bare king, match no test and give
// none.
EndgameKind two_major_kind(const SideCounts& w, const SideCounts& b) {
    if ((w.queens == 1 && b.rooks == 1) || (w.rooks == 1 && b.queens == 1))
        return EndgameKind::queen_vs_rook;
    if (w.queens == 1 && b.queens == 1)
        return EndgameKind::queen_vs_queen;
    if (w.rooks == 1 && b.rooks == 1)
        return EndgameKind::rook_vs_rook;
    return EndgameKind::none;
}

// Rook each plus one minor piece, with `pawns` pawns all on the side without the minor.
EndgameKind rook_minor_vs_rook_pawns(const SideCounts& w,
                                     const SideCounts& b,
                                     int pawns,
                                     EndgameKind with_knight,
                                     EndgameKind with_bishop) {
    // The caller has checked that there is one minor in total, so if White lacks it, Black has it.
    const bool white_minor = w.minors() == 1;
    const SideCounts& minor_side = white_minor ? w : b;
    const SideCounts& other = white_minor ? b : w;
    if (minor_side.pawns != 0 || other.pawns != pawns)
        return EndgameKind::none;
    return minor_side.knights == 1 ? with_knight : with_bishop;
}

}  // namespace

// The kind does not say which side is stronger: swapping the colours gives the same result.
EndgameKind endgame_kind(MaterialSignature signature) {
    const SideCounts w = counts(signature, white);
    const SideCounts b = counts(signature, black);
    const int pawns = w.pawns + b.pawns;
    const int minors = w.minors() + b.minors();
    const int majors = w.majors() + b.majors();
    const bool rook_each = w.rooks == 1 && b.rooks == 1;

    if (pawns == 0 && majors == 0 && minors == 2)
        return two_minor_kind(w, b);
    if (pawns == 0 && majors == 1 && minors == 0)
        return w.queens + b.queens ? EndgameKind::queen : EndgameKind::rook;
    if (pawns == 0 && majors == 2 && minors == 0)
        return two_major_kind(w, b);
    // Two majors could also be queens or belong to one side, hence the extra test for a rook each.
    if (pawns == 0 && majors == 2 && minors == 1 && rook_each)
        return w.knights + b.knights ? EndgameKind::rook_knight_vs_rook
                                     : EndgameKind::rook_bishop_vs_rook;
    if (pawns == 1 && majors == 0 && minors == 1) {
        // A bishop facing the pawn, or any knight with a pawn on the board, has no kind.
        const bool same_side = (w.bishops == 1 && w.pawns == 1) || (b.bishops == 1 && b.pawns == 1);
        return same_side ? EndgameKind::bishop_pawn : EndgameKind::none;
    }
    if (pawns == 1 && majors == 0 && minors == 0)
        return EndgameKind::king_pawn;
    if (pawns == 1 && majors == 2 && minors == 0)
        return rook_each ? EndgameKind::rook_pawn_vs_rook : EndgameKind::none;
    if (pawns == 1 && majors == 2 && minors == 1 && rook_each)
        return rook_minor_vs_rook_pawns(w, b, 1, EndgameKind::rook_knight_vs_rook_pawn,
                                        EndgameKind::rook_bishop_vs_rook_pawn);
    if (pawns == 2 && majors == 2 && minors == 1 && rook_each)
        return rook_minor_vs_rook_pawns(w, b, 2, EndgameKind::rook_knight_vs_rook_two_pawns,
                                        EndgameKind::rook_bishop_vs_rook_two_pawns);
    return EndgameKind::none;
}

// The trailing parentheses zero the array; without them probe would compare against indeterminate
// signatures.
MaterialHashTable::MaterialHashTable() : entries(new Entry[Size]()) {}

const MaterialHashTable::Entry& MaterialHashTable::probe(const MaterialState& material) {
    // Masking with Size - 1 works only while Size is a power of two. The returned reference points
    // into the table, so a later probe that lands on the same slot can overwrite what it refers
    // to.
    Entry& entry = entries[std::uint32_t(material.material_key) & (Size - 1)];
    if (entry.signature != material.signature)
        entry = {material.signature, endgame_kind(material.signature),
                 material_score(material.signature)};
    return entry;
}

}  // namespace korvane
