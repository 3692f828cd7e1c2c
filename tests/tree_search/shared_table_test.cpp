// The transposition table as several search threads share it: what one thread reads back
// is always an entry some thread wrote under that key, and a move taken from the table is
// only ever a legal move of the position that probed it.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/move_text.h"
#include "tests/support/data_files.h"
#include "tests/tree_search/search_test_support.h"
#include "tree_search/search_worker.h"

namespace korvane {
namespace {

using test::CaseName;
using test::LockingListener;

ChessPosition position_at(const BoardTables& board, const std::string& fen) {
    ChessPosition p(board);
    p.fen(fen);
    return p;
}

// A worker of its own on a position of its own, as every search thread has.
struct WorkerRig {
    ChessPosition position;
    SearchLimits limits;
    SearchStatus status;
    LockingListener listener;
    SearchWorker worker;

    WorkerRig(SharedTables& tables, const std::string& fen)
        : position(position_at(tables.board, fen)),
          worker(position, tables, limits, status, listener) {}
};

struct TableMoveCase {
    std::string name;
    std::string fen;
    std::string move;  // squares and, for a promotion, its piece
    bool legal;
};

class TableMoveTest : public testing::TestWithParam<TableMoveCase> {};

// A table move that passes the board's cheap tests (a man of the side to move on the
// origin, no king on the target) may still be no legal move here: an entry of another
// position under the same key names moves of that position.
TEST_P(TableMoveTest, OnlyLegalMovesOfTheProbedPositionSurvive) {
    const TableMoveCase& c = GetParam();
    SharedTables tables{6};
    WorkerRig rig(tables, c.fen);
    const Square from = square_from_text(c.move.substr(0, 2));
    const Square to = square_from_text(c.move.substr(2, 2));
    MoveCode code = MoveCode::normal_move;
    if (c.move.size() == 5)
        code = c.move[4] == 'q' ? MoveCode::promo_queen : MoveCode::promo_knight;
    const Move written = c.legal ? legal_move_from_text(rig.position, c.move)
                                 : move_from_squares(rig.position, from, to, code);
    ASSERT_FALSE(written.is_null());
    const Move widened = rig.worker.widen_table_move(written.compact());
    if (c.legal)
        EXPECT_EQ(widened, written);
    else
        EXPECT_TRUE(widened.is_null()) << move_text(widened, false);
}

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* PinFen = "4k3/4r3/8/8/8/7b/4N3/4K3 w - - 0 1";
constexpr const char* CastleFen = "4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1";
constexpr const char* PawnFen = "4k3/1P6/8/3pP3/8/4n3/4P3/4K3 w - d6 0 1";

INSTANTIATE_TEST_SUITE_P(
    Moves,
    TableMoveTest,
    testing::Values(TableMoveCase{"KnightJump", StartFen, "g1f3", true},
                    TableMoveCase{"KnightOffItsPattern", StartFen, "g1g3", false},
                    TableMoveCase{"SliderThroughOwnPawn", StartFen, "f1c4", false},
                    TableMoveCase{"PawnPushOntoAMan", PawnFen, "e2e3", false},
                    TableMoveCase{"PawnDoubleStepThroughAMan", PawnFen, "e2e4", false},
                    TableMoveCase{"EnPassant", PawnFen, "e5d6", true},
                    TableMoveCase{"PawnSidewaysCaptureOfNothing", PawnFen, "e5f6", false},
                    TableMoveCase{"Promotion", PawnFen, "b7b8q", true},
                    TableMoveCase{"PinnedManLeavesTheLine", PinFen, "e2c3", false},
                    TableMoveCase{"KingStepsIntoCheck", PinFen, "e1f1", false},
                    TableMoveCase{"KingStepsAside", PinFen, "e1d1", true},
                    TableMoveCase{"CastlingThroughCheck", CastleFen, "e1g1", false},
                    TableMoveCase{"CastlingAwayFromTheAttack", CastleFen, "e1c1", true}),
    CaseName{});

// Every word the table could hold, in every position of the perft suite (castling both
// ways and in Chess960, en passant, promotions, pins and checks): the worker takes it as a
// move exactly when a legal move of the position has that low word, and then as that move.
TEST(TableMoveTest, EveryWordIsTakenExactlyWhenALegalMoveHasIt) {
    const std::vector<test::PerftCase> suite = test::read_perft_suite();
    ASSERT_FALSE(suite.empty()) << test::missing_data(test::PerftSuiteFile);
    SharedTables tables{6};
    for (const test::PerftCase& c : suite) {
        WorkerRig rig(tables, c.fen);
        MoveList legal;
        MoveGenContext context(rig.position);
        generate_legal_moves(context, rig.position, legal);
        std::vector<Move> by_word(1 << 16);
        for (const MoveEntry& e : legal)
            by_word[e.move.compact()] = e.move;
        for (std::uint32_t word = 1; word < (1u << 16); ++word) {
            const Move widened = rig.worker.widen_table_move(CompactMove(word));
            const Move expected = by_word[word];
            ASSERT_EQ(widened.is_null(), expected.is_null()) << c.fen << " word " << word;
            if (!expected.is_null()) {
                ASSERT_EQ(widened, expected) << c.fen << " word " << word;
            }
        }
    }
}

// Each thread owns a position and writes its moves under keys every thread also reads: to
// the table they are positions that share a key. The positions pair up with the same men on
// the same squares, so the partner's moves pass the board's cheap tests, but a blocker or
// the castling right missing makes many of them illegal. Whatever a thread reads back, torn or
// another thread's, it must never get a move it cannot play. The keys share one cluster, so the
// threads overwrite each other's slots.
TEST(SharedTableTest, ThreadsWritingTheSameEntriesReadOnlyLegalMoves) {
    constexpr int Threads = 4;
    constexpr int Rounds = 20'000;
    const std::array<std::string, Threads> fens = {
        "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1",
        "4k3/8/8/8/p7/8/8/R3K3 w - - 0 1",
        "r3k3/8/8/8/8/8/8/4K3 b q - 0 1",
        "r3k3/P7/8/8/8/8/8/4K3 b - - 0 1",
    };
    SharedTables tables{6};
    std::vector<std::unique_ptr<WorkerRig>> rigs;
    std::vector<std::vector<Move>> own_moves(Threads);
    for (int t = 0; t < Threads; ++t) {
        rigs.push_back(std::make_unique<WorkerRig>(tables, fens[std::size_t(t)]));
        MoveList legal;
        MoveGenContext context(rigs.back()->position);
        generate_legal_moves(context, rigs.back()->position, legal);
        for (const MoveEntry& e : legal)
            own_moves[std::size_t(t)].push_back(e.move);
    }
    const std::uint64_t cluster = 777;
    auto key_of = [&](int tag) { return std::uint64_t(tag) << 40 | cluster; };

    std::atomic<int> bad_moves{0};
    std::atomic<int> moves_read{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            WorkerRig& rig = *rigs[std::size_t(t)];
            const std::vector<Move>& mine = own_moves[std::size_t(t)];
            for (int round = 0; round < Rounds; ++round) {
                const int tag = 1 + round % 6;
                const Move m = mine[std::size_t(round) % mine.size()];
                tables.transposition.store(
                    key_of(tag),
                    HashData::make(round % 100, Bound::lowerbound, 1 + t, 1, m.compact(), 0), 1);
                const std::optional<HashData> found = tables.transposition.probe(key_of(7 - tag));
                if (!found)
                    continue;
                const Move widened = rig.worker.widen_table_move(found->move());
                if (widened.is_null())
                    continue;
                moves_read.fetch_add(1, std::memory_order_relaxed);
                bool own = false;
                for (const Move legal : mine)
                    own = own || legal == widened;
                if (!own)
                    bad_moves.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(bad_moves.load(), 0);
    EXPECT_GT(moves_read.load(), 0);
}

// An entry one thread overwrites while another reads can mix the two writers' words; the
// reader must then find nothing rather than one key's data under the other key. Each key
// always carries the same data, so any other data read under it is a torn entry accepted.
// Exact entries of the current search are all protected, so every new key goes to slot 0:
// the writers keep overwriting the one slot the readers read.
TEST(SharedTableTest, TornEntriesAreNeverReadAsHits) {
    constexpr int Threads = 4;
    constexpr int Rounds = 2'000'000;
    TranspositionTable table{6};
    const std::uint64_t cluster = 4242;
    auto key_of = [&](int tag) { return std::uint64_t(tag) << 40 | cluster; };
    auto data_of = [](int tag) {
        return HashData::make(100 * tag, Bound::exact_value, tag, 3, CompactMove(0x1000 + tag), 0);
    };
    for (int tag = 1; tag <= 3; ++tag)
        table.store(key_of(tag), data_of(tag), 3);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            const bool writer = t % 2 == 0;
            for (int round = 0; round < Rounds; ++round) {
                const int tag = 4 + (round + t) % 4;
                if (writer) {
                    table.store(key_of(tag), data_of(tag), 3);
                    continue;
                }
                const std::optional<HashData> found = table.probe(key_of(tag));
                if (found && !(*found == data_of(tag)))
                    wrong.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace korvane
