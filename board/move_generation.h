#pragma once

// Fully legal move generation with check bits, in two batches: captures (with en-passant
// captures and every promotion, sorted by captured value) for the quiescence search, and
// the quiet moves (castling last). Legality comes from the pins and the x-ray attackers
// of the mover's king, so no move is made to test it.
//
// Use: move_map once per node, setup, then generate_captures and/or generate_quiets on
// one list. The white and black routines are one template on the side to move.

#include <vector>

#include "board/chess_position.h"

namespace korvane {

// For each square holding a knight, bishop, rook, queen or king of the side to move, the
// squares it could reach ignoring checks and pins (own pieces included, masked out by the
// generators); castling is not here. Pawns have no entries: the generators work out their
// moves from the pawn sets. The entries of all other squares are left as they were.
struct MoveMap {
    Bitboard targets[64];
};

struct MoveGenContext {
    const LineTables* lines;
    const AttackTables* attacks;
    int count = 0;
    Bitboard occupancy = 0;
    Bitboard pinned = 0;
    Bitboard discoverers = 0;
    Bitboard own_occupancy = 0;
    Bitboard enemy_occupancy = 0;
    Bitboard targets = 0;  // enemy pieces without the enemy king
    Bitboard own_king = 0;
    Bitboard enemy_king = 0;
    Bitboard rook_check_squares = 0;
    Bitboard bishop_check_squares = 0;
    Bitboard knight_check_squares = 0;
    Bitboard pawn_check_squares = 0;
    // Enemy pieces that attack the own king on an empty board, ascending. A fixed array:
    // the generator never allocates. Every enemy man fits.
    int xray_count = 0;
    Square xray_attackers[64];

    MoveGenContext(const AttackTables& attack_tables, const LineTables& line_tables)
        : lines(&line_tables), attacks(&attack_tables) {}
    explicit MoveGenContext(const ChessPosition& position)
        : MoveGenContext(*position.attacks, *position.lines) {}
};

void move_map(const ChessPosition& position, MoveMap& map);
void setup(MoveGenContext& context, const ChessPosition& position);
void king_xray_attackers(MoveGenContext& context, const ChessPosition& position);

void generate_captures(MoveGenContext& context,
                       const ChessPosition& position,
                       const MoveMap& map,
                       MoveList& list);
void generate_quiets(MoveGenContext& context,
                     const ChessPosition& position,
                     const MoveMap& map,
                     MoveList& list);

// The move with its check bit set or cleared and the ordering byte set to xnormal_move.
Move gives_check(const MoveGenContext& context, const ChessPosition& position, Move m);
// True when the move leaves the mover's king out of check. Castling is decided by the
// generator itself and is not handled here.
bool is_legal(const MoveGenContext& context, const ChessPosition& position, Move m);

// Keep only the entries equal (low 24 bits) to some move of the set, in list order, each
// at most once; an empty set keeps the list as it is.
void restrict_to(MoveList& list, const std::vector<Move>& moves);

// The number of legal moves, by the generator's own tests but without building the moves:
// for counting the last ply of a perft tree.
int count_legal_moves(MoveGenContext& context, const ChessPosition& position);

// move_map, setup, captures and quiets on a cleared list: every legal move.
void generate_legal_moves(MoveGenContext& context, const ChessPosition& position, MoveList& list);

}  // namespace korvane
