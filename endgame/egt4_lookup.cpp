/*
 * Translates between a game position and a four-man ending table. The men are matched against the
 * table's two piece codes as they stand and then in mirror image, and the form that fits gives the
 * squares and the side to move. The probe writes these into the table's working position, which it
 * thereby overwrites, then reads the entry, the score and the move from there and turns the move
 * back for the game board.
 */
#include "endgame/egt4_lookup.h"

#include "board/fen_placement.h"

namespace korvane {

namespace {

// Every man has a slot of its own in the table: the two kings, piece1 and piece2.
bool fits(const Egt4Pieces& table, const ChessPosition& position, bool mirrored) {
    int piece1_count = 0;
    int piece2_count = 0;
    for (Square s = 0; s < 64; ++s) {
        const Piece found = position.piece_on(s);
        if (found == no_piece || piece_kind(found) == king)
            continue;
        const Piece p = mirrored ? mirror_piece(found) : found;
        if (p == table.piece1_code())
            ++piece1_count;
        else if (p == table.piece2_code())
            ++piece2_count;
        else
            return false;
    }
    // Zero is allowed, since a captured piece leaves its slot empty.
    return piece1_count <= 1 && piece2_count <= 1;
}

// The squares of a position that fits the table, mirrored or as it stands.
Egt4Lookup men_of(const Egt4Pieces& table, const ChessPosition& position, bool mirrored) {
    Egt4Lookup lookup;
    lookup.mirrored = mirrored;
    for (Square s = 0; s < 64; ++s) {
        const Piece found = position.piece_on(s);
        if (found == no_piece)
            continue;
        const Piece p = mirrored ? mirror_piece(found) : found;
        // A black king on e8, square 60, lands on 60 ^ 56 = 4, which is e1, and is stored as the
        // white king.
        const Square at = mirrored ? mirror_square(s) : s;
        if (p == white_king)
            lookup.white_king = at;
        else if (p == black_king)
            lookup.black_king = at;
        else if (p == table.piece1_code())
            lookup.piece1 = at;
        else
            lookup.piece2 = at;
    }
    lookup.side_to_move = mirrored ? position.side_to_move() ^ 1 : position.side_to_move();
    return lookup;
}

}  // namespace

std::optional<Egt4Lookup> egt4_lookup(const Egt4Pieces& table, const ChessPosition& position) {
    if (pop_count(position.pieces(white_king)) != 1 || pop_count(position.pieces(black_king)) != 1)
        return std::nullopt;
    for (const bool mirrored : {false, true}) {
        if (fits(table, position, mirrored))
            return men_of(table, position, mirrored);
    }
    return std::nullopt;
}

Move mirror_move(Move m) {
    if (m.is_null())
        return m;
    Move mirrored(mirror_square(m.from()), mirror_square(m.to()), m.code(), mirror_piece(m.piece()),
                  mirror_piece(m.capture()));
    mirrored.set_check(m.gives_check());
    mirrored.set_xcode(m.xcode());
    return mirrored;
}

std::optional<Egt4Answer> egt4_probe(Egt4Pieces& table, const ChessPosition& position) {
    if (!table.is_ready() || position.state().castling_rights != 0)
        return std::nullopt;
    const std::optional<Egt4Lookup> lookup = egt4_lookup(table, position);
    if (!lookup)
        return std::nullopt;
    table.set_position(lookup->white_king, lookup->black_king, lookup->piece1, lookup->piece2,
                       lookup->side_to_move);
    // The two values without a result are sorted out here because eval throws on them.
    const std::uint8_t value = table.entry(table.index());
    if (value == Egt4Pieces::IllegalEntry || value == Egt4Pieces::UnknownEntry)
        return std::nullopt;
    // Mirroring needs no change of sign, because the side to move was exchanged along with the
    // men. Black winning in 5 plies is looked up as White winning, so white_score is 29995 and
    // goes back unchanged.
    const int white_score = table.eval(table.index());
    const Side table_side = table.side_to_move();
    const Move move = table.best_move();
    return Egt4Answer{lookup->mirrored ? mirror_move(move) : move,
                      table_side == white ? white_score : -white_score};
}

}  // namespace korvane
