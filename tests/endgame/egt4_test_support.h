#pragma once

// Shared pieces of the endgame table tests: the attack tables, building a table to the
// end, FEN text of the working position, and a checker that recomputes every entry from
// its successors.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "board/board_tables.h"
#include "board/fen_placement.h"
#include "endgame/egt4_pieces.h"
#include "tests/support/positions.h"

namespace korvane::egt4_test {

using test::board_tables;

inline const AttackTables& attack_tables() { return board_tables().attacks; }

inline void build_completely(Egt4Pieces& table) {
    while (!table.is_ready())
        table.advance();
}

// The two tables the engine uses, built completely once per test program.
inline Egt4Pieces& complete_table(Piece piece1) {
    static Egt4Pieces kbnk(attack_tables(), white_knight, white_bishop);
    static Egt4Pieces kqkr(attack_tables(), white_queen, black_rook);
    Egt4Pieces& table = piece1 == white_knight ? kbnk : kqkr;
    build_completely(table);
    return table;
}

// Full FEN of the working position, castling and en passant empty.
inline std::string fen_of(const Egt4Pieces& table) {
    Piece board[64] = {};
    board[table.square_of(Egt4Pieces::white_king_man)] = white_king;
    board[table.square_of(Egt4Pieces::black_king_man)] = black_king;
    if (table.square_of(Egt4Pieces::piece1_man) != NoSquare)
        board[table.square_of(Egt4Pieces::piece1_man)] = table.piece1_code();
    if (table.square_of(Egt4Pieces::piece2_man) != NoSquare)
        board[table.square_of(Egt4Pieces::piece2_man)] = table.piece2_code();
    return fen_placement(board) + (table.side_to_move() == white ? " w - - 0 1" : " b - - 0 1");
}

// Decoded squares that coincide (other than a captured piece on the black king's square).
inline bool has_overlap(std::uint32_t index) {
    const int white_king = int(index >> 19);
    static constexpr Square triangle[10] = {0, 1, 2, 3, 9, 10, 11, 18, 19, 27};
    const Square wk = triangle[white_king];
    const Square bk = Square(index >> 13 & 63);
    const Square p1 = Square(index >> 7 & 63);
    const Square p2 = Square(index >> 1 & 63);
    return wk == bk || wk == p1 || wk == p2 || (p1 == p2 && p1 != bk);
}

struct Outcome {
    enum Kind { win, loss, open } kind;
    int plies;
};

// With the kings apart, the side to move is in check exactly when the same placement with
// the other side to move is illegal.
inline bool side_to_move_in_check(Egt4Pieces& table) {
    const auto place = [&table](Side side) {
        table.set_position(table.square_of(Egt4Pieces::white_king_man),
                           table.square_of(Egt4Pieces::black_king_man),
                           table.square_of(Egt4Pieces::piece1_man),
                           table.square_of(Egt4Pieces::piece2_man), side);
    };
    const Side mover = table.side_to_move();
    place(mover ^ 1);
    const bool check = !table.is_legal_position();
    place(mover);
    return check;
}

// Minimax over the successors of the working position, from the side to move's view:
// a win one ply beyond the quickest successor the opponent loses, a loss one ply beyond
// the slowest when every move loses, otherwise open (drawn, or not decided yet). Entries
// 253 and 255 count as open.
inline Outcome outcome_from_successors(Egt4Pieces& table) {
    const Side mover = table.side_to_move();
    MoveList moves;
    table.generate_moves(moves);
    int quickest_win = -1;
    int slowest_loss = -1;
    bool some_move_holds = false;
    for (const MoveEntry& entry : moves) {
        table.make_move(entry.move);
        const bool legal = table.is_legal_position();
        const std::uint8_t next = legal ? table.entry(table.index()) : 0;
        table.unmake_move(entry.move);
        if (!legal)
            continue;
        const int plies = next & 127;
        if (next >= Egt4Pieces::DrawEntry)
            some_move_holds = true;
        else if ((next < Egt4Pieces::BlackWinBase) == (mover == white))
            quickest_win = quickest_win < 0 ? plies : std::min(quickest_win, plies);
        else
            slowest_loss = std::max(slowest_loss, plies);
    }
    if (quickest_win >= 0)
        return {Outcome::win, quickest_win + 1};
    if (some_move_holds)
        return {Outcome::open, 0};
    if (slowest_loss >= 0)
        return {Outcome::loss, slowest_loss + 1};
    return side_to_move_in_check(table) ? Outcome{Outcome::loss, 0} : Outcome{Outcome::open, 0};
}

inline std::uint8_t encode(Outcome outcome, Side mover) {
    const bool white_wins = (outcome.kind == Outcome::win) == (mover == white);
    return std::uint8_t(white_wins ? outcome.plies : Egt4Pieces::BlackWinBase + outcome.plies);
}

// Checks every entry against the minimax of its successors. Distances up to `horizon` must
// be exact; every position whose value lies beyond it (or is a draw) must hold
// `open_entry`. Returns the number of mismatches and reports the first few.
inline long count_inconsistent_entries(Egt4Pieces& table, int horizon, std::uint8_t open_entry) {
    long mismatches = 0;
    for (std::uint32_t index = 0; index < Egt4Pieces::EntryCount; ++index) {
        const std::uint8_t actual = table.entry(index);
        table.set_from_index(index);
        const bool illegal = has_overlap(index) || !table.is_legal_position();
        std::uint8_t expected = Egt4Pieces::IllegalEntry;
        if (!illegal) {
            const Outcome outcome = outcome_from_successors(table);
            expected = outcome.kind == Outcome::open || outcome.plies > horizon
                           ? open_entry
                           : encode(outcome, table.side_to_move());
        }
        if (actual != expected && ++mismatches <= 5) {
            table.set_from_index(index);
            ADD_FAILURE() << table.name() << " index " << index << " (" << fen_of(table)
                          << "): entry " << int(actual) << ", successors give " << int(expected);
        }
    }
    return mismatches;
}

}  // namespace korvane::egt4_test
