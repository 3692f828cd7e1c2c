/*
 * Turns coordinate text into move words and back. Reading goes in stages: the shape of the text is
 * tested, standard castling is rewritten as king onto rook, the board supplies piece, capture and
 * special codes, and the result is looked up among the generated legal moves. The two readers
 * differ on failure: convert_to_move throws on malformed text and hands back an unlisted move
 * unmade, while legal_move_from_text answers both with the empty move.
 */
#include "board/move_text.h"

#include <stdexcept>

#include "board/make_move.h"
#include "board/move_generation.h"

namespace korvane {

namespace {

bool is_file(char c) { return c >= 'a' && c <= 'h'; }
bool is_rank(char c) { return c >= '1' && c <= '8'; }

// The size test comes first, so the indexing stays in range. A fifth character is accepted here
// whatever it is.
bool has_square_form(const std::string& text) {
    return (text.size() == 4 || text.size() == 5) && is_file(text[0]) && is_rank(text[1])
           && is_file(text[2]) && is_rank(text[3]);
}

Square text_square(char file, char rank) { return make_square(file - 'a', rank - '1'); }

// An unknown letter, capitals included, yields normal_move, which legal_move_from_text uses to
// reject a bad fifth character.
MoveCode promotion_code(char c) {
    switch (c) {
    case 'q': return MoveCode::promo_queen;
    case 'r': return MoveCode::promo_rook;
    case 'b': return MoveCode::promo_bishop;
    case 'n': return MoveCode::promo_knight;
    default: return MoveCode::normal_move;
    }
}

char promotion_letter(MoveCode code) {
    switch (code) {
    case MoveCode::promo_queen: return 'q';
    case MoveCode::promo_rook: return 'r';
    case MoveCode::promo_bishop: return 'b';
    default: return 'n';
    }
}

// "e1g1"-style castling becomes king onto rook when the board shows a castling king and
// rook; every other text, Chess960 king-onto-rook included, is read as it stands.
std::string translate_standard_castling(const ChessPosition& position, const std::string& text) {
    struct Translation {
        const char* text;
        Square king_from;
        Square king_to;
        Square rook;
        const char* translated;
    };
    static constexpr Translation Translations[] = {
        {"e1g1", 4, 6, 7, "e1h1"},
        {"e1c1", 4, 2, 0, "e1a1"},
        {"e8g8", 60, 62, 63, "e8h8"},
        {"e8c8", 60, 58, 56, "e8a8"},
    };
    for (const Translation& t : Translations) {
        if (text != t.text)
            continue;
        const Side side = t.king_from == 4 ? white : black;
        // The piece tests keep a rook or queen going from e1 to g1 an ordinary move. Castling
        // rights, attacked squares and the other squares between king and rook are not tested
        // here; the lookup in the legal list settles those.
        if (position.piece_on(t.king_from) == make_piece(side, king)
            && position.piece_on(t.king_to) == no_piece
            && position.piece_on(t.rook) == make_piece(side, rook))
            return t.translated;
    }
    return text;
}

Move move_from_text(const ChessPosition& position, const std::string& text) {
    const std::string read = translate_standard_castling(position, text);
    const MoveCode code = read.size() == 5 ? promotion_code(read[4]) : MoveCode::normal_move;
    return move_from_squares(position, text_square(read[0], read[1]), text_square(read[2], read[3]),
                             code);
}

// The legal move whose squares, code, piece and capture equal m's, check bit aside; 0 if
// there is none.
Move find_legal(ChessPosition& position, Move m) {
    MoveGenContext context(position);
    MoveList list;
    generate_legal_moves(context, position, list);
    // The check bit is cleared on both sides of the comparison because m does not carry a reliable
    // one; the entry returned keeps the generator's bit.
    m.set_check(false);
    for (const MoveEntry& entry : list) {
        Move candidate = entry.move;
        candidate.set_check(false);
        if (candidate == m)
            return entry.move;
    }
    return Move();
}

}  // namespace

Move move_from_squares(const ChessPosition& position, Square from, Square to, MoveCode code) {
    const Piece p = position.piece_on(from);
    const Piece x = position.piece_on(to);
    Move m(from, to, code, p, x);
    const int step = to - from;
    // A diagonal pawn step to an empty square with an enemy pawn just behind it is en passant: e5
    // (36) to d6 (43) is step 7, and the black pawn stands on 43 - 8 = 35, d5. Whether the right
    // still exists is not asked here.
    if (p == white_pawn && (step == 7 || step == 9) && x == no_piece
        && position.piece_on(to - 8) == black_pawn) {
        m.set_code(MoveCode::en_passant);
        m.set_capture(black_pawn);
    } else if (p == black_pawn && (step == -7 || step == -9) && x == no_piece
               && position.piece_on(to + 8) == white_pawn) {
        m.set_code(MoveCode::en_passant);
        // King onto own rook captures nothing, so the rook read from the target square is removed
        // from the capture field.
        m.set_capture(white_pawn);
    } else if ((p == white_king && x == white_rook) || (p == black_king && x == black_rook)) {
        m.set_code(MoveCode::castling);
        m.set_capture(no_piece);
    } else if (p == no_piece) {
        m.set_code(MoveCode::nullmove);
    }
    return m;
}

std::string move_text(Move m, bool chess960) {
    if (m.word == 0)
        return "0000";
    std::string text = square_name(m.from()) + square_name(m.to());
    if (is_promotion(m.code()))
        text += promotion_letter(m.code());
    // Castling is held as king onto rook, so only the four standard pairs are rewritten; a king
    // starting on another file keeps the king-onto-rook text.
    if (m.code() == MoveCode::castling && !chess960) {
        if (text == "e1h1")
            return "e1g1";
        if (text == "e1a1")
            return "e1c1";
        if (text == "e8h8")
            return "e8g8";
        if (text == "e8a8")
            return "e8c8";
    }
    return text;
}

// Only a move the generator lists is made to find its check bit: making anything else
// (a piece onto its own man, a castling through pieces) would corrupt the position. Other
// moves come back unmade, without a check bit.
Move ChessPosition::convert_to_move(const std::string& text) {
    if (!has_square_form(text))
        throw std::logic_error("ChessPosition::convert_to_move(const string& " + text + ")");
    Move m = move_from_text(*this, text);
    m.set_check(false);
    if (find_legal(*this, m).word == 0)
        return m;
    make_move(*this, m);
    // Once the move is made the opponent is to move, so us is the side whose king may be in check
    // and us ^ 1 is the mover.
    const Side us = side_to_move();
    const bool check = attackers_of(king_square(us), us ^ 1) != 0;
    state().in_check = check;
    unmake_move(*this);
    m.set_check(check);
    return m;
}

Move legal_move_from_text(ChessPosition& position, const std::string& text) {
    if (!has_square_form(text))
        return Move();
    // Without this test "e2e4x" would be read as e2e4.
    if (text.size() == 5 && promotion_code(text[4]) == MoveCode::normal_move)
        return Move();
    const Move m = move_from_text(position, text);
    if (m.code() == MoveCode::nullmove)
        return Move();
    return find_legal(position, m);
}

}  // namespace korvane
