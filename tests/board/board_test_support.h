#pragma once

// Shared pieces of the board tests: perft, the perft suite as test cases, and a
// position-invariant check against a position rebuilt from scratch.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "board/board_tables.h"
#include "board/chess_position.h"
#include "board/make_move.h"
#include "board/move_generation.h"
#include "board/move_text.h"
#include "tests/support/case_name.h"
#include "tests/support/data_files.h"
#include "tests/support/positions.h"

namespace korvane::test {

// Leaves counted from the generator's list (Counting = false) or by count_legal_moves.
inline std::uint64_t perft(ChessPosition& position, int depth, bool count_leaves = true) {
    if (depth == 0)
        return 1;
    MoveGenContext context(position);
    if (depth == 1 && count_leaves)
        return std::uint64_t(count_legal_moves(context, position));
    MoveList list;
    generate_legal_moves(context, position, list);
    if (depth == 1)
        return std::uint64_t(list.count);
    std::uint64_t nodes = 0;
    for (const MoveEntry& entry : list) {
        make_move(position, entry);
        nodes += perft(position, depth - 1, count_leaves);
        unmake_move(position);
    }
    return nodes;
}

// A suite that cannot be read still yields one case, which fails with a message.
inline std::vector<PerftCase> perft_suite_or_placeholder() {
    std::vector<PerftCase> cases = read_perft_suite();
    if (cases.empty())
        cases.push_back(PerftCase{"missing suite", "", false, {}});
    return cases;
}

inline void check_perft_counts(const PerftCase& c, std::uint64_t node_budget) {
    if (c.fen.empty())
        FAIL() << missing_data(PerftSuiteFile);
    ChessPosition position(board_tables());
    position.fen(c.fen);
    const std::string fen_before = position.to_fen();
    for (std::size_t depth = 1; depth <= c.counts.size(); ++depth) {
        if (c.counts[depth - 1] > node_budget)
            break;
        EXPECT_EQ(perft(position, int(depth)), c.counts[depth - 1]) << c.fen << " depth " << depth;
    }
    EXPECT_EQ(position.to_fen(), fen_before);
}

// Every legal move `depth` plies deep from `position`: `before` sees the position
// before a move and returns what it keeps of it, `after` sees the position after the move
// with that value. Stops at the first fatal failure.
template <class Before, class After>
void walk_moves_below(ChessPosition& position, int depth, Before& before, After& after) {
    for (const Move m : legal_moves(position)) {
        const auto kept = before(position, m);
        make_move(position, m);
        after(position, m, kept);
        if (depth > 1 && !::testing::Test::HasFatalFailure())
            walk_moves_below(position, depth - 1, before, after);
        unmake_move(position);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// The same from each of `cases`.
template <class Before, class After>
void walk_suite_moves(const std::vector<PerftCase>& cases, int depth, Before before, After after) {
    for (const PerftCase& c : cases) {
        ChessPosition position(board_tables());
        position.fen(c.fen);
        walk_moves_below(position, depth, before, after);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

inline std::string test_name_from(const std::string& text) {
    std::string name;
    for (const char c : text)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// Every derived field of the current position equals the one of a position set afresh
// from its FEN: placement, pins, king squares and rays, check flag, rights, en passant,
// clocks, piece and pawn keys, full key and material.
inline void expect_matches_fresh_position(const ChessPosition& position) {
    ChessPosition fresh(board_tables());
    fresh.fen(position.to_fen());
    const PositionState& a = position.state();
    const PositionState& b = fresh.state();
    const std::string fen = position.to_fen();
    for (Square s = 0; s < 64; ++s)
        ASSERT_EQ(position.piece_on(s), fresh.piece_on(s)) << fen;
    for (Piece p = 0; p < PieceCodeCount; ++p)
        ASSERT_EQ(position.pieces(p), fresh.pieces(p)) << fen << " piece " << p;
    EXPECT_EQ(position.board.white_occupancy, fresh.board.white_occupancy) << fen;
    EXPECT_EQ(position.board.black_occupancy, fresh.board.black_occupancy) << fen;
    EXPECT_EQ(position.occupancy(), fresh.occupancy()) << fen;
    EXPECT_EQ(a.pinned, b.pinned) << fen;
    EXPECT_EQ(a.discoverers, b.discoverers) << fen;
    EXPECT_EQ(a.white_king_rays, b.white_king_rays) << fen;
    EXPECT_EQ(a.black_king_rays, b.black_king_rays) << fen;
    EXPECT_EQ(a.white_king, b.white_king) << fen;
    EXPECT_EQ(a.black_king, b.black_king) << fen;
    EXPECT_EQ(a.in_check, b.in_check) << fen;
    EXPECT_EQ(a.castling_rights, b.castling_rights) << fen;
    EXPECT_EQ(a.en_passant, b.en_passant) << fen;
    EXPECT_EQ(a.halfmove_clock, b.halfmove_clock) << fen;
    EXPECT_EQ(position.fullmove_number, fresh.fullmove_number) << fen;
    EXPECT_EQ(position.keys.piece_key(), fresh.keys.piece_key()) << fen;
    EXPECT_EQ(position.pawn_key(), fresh.pawn_key()) << fen;
    EXPECT_EQ(position.full_key(), fresh.full_key()) << fen;
    EXPECT_EQ(position.key_history.back(), position.full_key()) << fen;
    EXPECT_EQ(position.material, fresh.material) << fen;
    // The phase follows a running weight; it must stay what the piece counts give.
    EXPECT_EQ(position.phase(), phase_of(position.material.signature)) << fen;
}

// Chess960 start position number n (0..959) in the standard numbering; 518 is the
// standard start.
inline std::string chess960_start(int n) {
    std::string rank(8, ' ');
    auto place_on_free = [&rank](int index, char piece) {
        for (int file = 0; file < 8; ++file) {
            if (rank[file] != ' ')
                continue;
            if (index-- == 0) {
                rank[file] = piece;
                return;
            }
        }
    };
    rank[2 * (n % 4) + 1] = 'B';
    n /= 4;
    rank[2 * (n % 4)] = 'B';
    n /= 4;
    place_on_free(n % 6, 'Q');
    n /= 6;
    static constexpr int Knights[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                           {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    // The second knight's index counts the free squares left after the first is placed.
    place_on_free(Knights[n][0], 'N');
    place_on_free(Knights[n][1] - 1, 'N');
    place_on_free(0, 'R');
    place_on_free(0, 'K');
    place_on_free(0, 'R');
    std::string black = rank;
    for (char& c : black)
        c = char(c - 'A' + 'a');
    return black + "/pppppppp/8/8/8/8/PPPPPPPP/" + rank + " w KQkq - 0 1";
}

}  // namespace korvane::test
