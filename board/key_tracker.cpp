/*
 * Maintains both key stacks by XOR, where applying a table value a second time removes it. bind
 * must supply the tables before any key is computed; init_from_board then replaces each stack with
 * one entry, and every update pushes one entry onto each, even for a null move, so a single pop
 * undoes any move. The full key without arguments takes rights, en passant and side from the bound
 * position, which must therefore stand at the same ply as the stack tops.
 */
#include "board/key_tracker.h"

#include "board/chess_position.h"

namespace korvane {

namespace {

// Rights naming a rook on files b..g exist only in Chess960 starts; folding the mask in
// keeps those positions apart from standard ones with the same four corner rights.
constexpr std::uint16_t InnerRookRights = 0x7E7E;
constexpr std::uint16_t WhiteASide = 1u << 0;
constexpr std::uint16_t WhiteHSide = 1u << 7;
constexpr std::uint16_t BlackASide = 1u << 8;
constexpr std::uint16_t BlackHSide = 1u << 15;

}  // namespace

void KeyTracker::bind(const KeyTables& key_tables) {
    tables = &key_tables;
    piece_keys.assign(1, 0);
    pawn_keys.assign(1, 0);
}

void KeyTracker::init_from_board(const ChessPosition& p) {
    position = &p;
    std::uint64_t piece_key = 0;
    std::uint64_t pawn_key = 0;
    for (Square s = 0; s < 64; ++s) {
        const Piece piece = p.piece_on(s);
        piece_key ^= tables->piece_square[piece][s];
        pawn_key ^= tables->pawn_square[piece][s];
    }
    piece_keys.assign(1, piece_key);
    pawn_keys.assign(1, pawn_key);
}

void KeyTracker::update_for_special_move(Move m) {
    std::uint64_t piece_key = piece_keys.back();
    std::uint64_t pawn_key = pawn_keys.back();
    if (m.word != 0) {
        const auto& K = tables->piece_square;
        const auto& P = tables->pawn_square;
        const Square f = m.from();
        const Square t = m.to();
        const Piece p = m.piece();
        const Piece x = m.capture();
        switch (m.code()) {
        case MoveCode::normal_move:
            piece_key ^= K[p][f] ^ K[p][t] ^ K[x][t];
            pawn_key ^= P[p][f] ^ P[p][t] ^ P[x][t];
            break;
        case MoveCode::promo_queen:
        case MoveCode::promo_rook:
        case MoveCode::promo_bishop:
        case MoveCode::promo_knight:
            piece_key ^= K[p][f] ^ K[m.promoted_piece()][t] ^ K[x][t];
            // Neither a captured piece on the last rank nor the promoted piece can be a pawn, so
            // only the departing pawn changes this key.
            pawn_key ^= P[p][f];
            break;
        case MoveCode::castling: {
            // The move's target is the rook's own square: e1 to h1 is 4 to 7, giving king_to 6 and
            // rook_to 5.
            const Square rank_base = f & 56;
            const bool h_side = f < t;
            const Square king_to = rank_base + (h_side ? 6 : 2);
            const Square rook_to = rank_base + (h_side ? 5 : 3);
            const Piece rook_code = p - king + rook;
            // If a Chess960 king or rook already stands on its destination, its two equal terms
            // cancel and the key keeps that piece.
            piece_key ^= K[p][f] ^ K[rook_code][t] ^ K[p][king_to] ^ K[rook_code][rook_to];
            break;
        }
        case MoveCode::en_passant: {
            // A white capture onto e6, square 44, removes the pawn on e5, square 36.
            const Square victim = piece_side(p) == white ? t - 8 : t + 8;
            const std::uint64_t change = K[p][f] ^ K[p][t] ^ K[x][victim];
            piece_key ^= change;
            pawn_key ^= change;
            break;
        }
        case MoveCode::nullmove: break;
        }
    }
    piece_keys.push_back(piece_key);
    pawn_keys.push_back(pawn_key);
}

std::uint64_t KeyTracker::full_key() const {
    const PositionState& state = position->state();
    return full_key(state.castling_rights, state.en_passant, position->side_to_move());
}

std::uint64_t KeyTracker::castling_part(std::uint16_t rights) const {
    std::uint64_t part = 0;
    if (rights & WhiteASide)
        part ^= tables->castling[white_a_side_key];
    if (rights & WhiteHSide)
        part ^= tables->castling[white_h_side_key];
    if (rights & BlackASide)
        part ^= tables->castling[black_a_side_key];
    if (rights & BlackHSide)
        part ^= tables->castling[black_h_side_key];
    // The whole mask goes in, corner bits included, on top of the corner values already added.
    if (rights & InnerRookRights)
        part ^= rights;
    return part;
}

}  // namespace korvane
