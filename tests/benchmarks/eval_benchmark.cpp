// Evaluations per second over a fixed set of positions: middle games and endings reached by
// random legal play (fixed seed) from the opening suite and from endgame starts, plus the
// recognised endings. Each benchmark iteration evaluates the whole set once.
//
// The positions are kept as stored placements and copied into the one position the
// Evaluation is bound to, as the search would have them after a move; BM_LoadOnly measures
// that copy alone so it can be told apart from the evaluation.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/board_tables.h"
#include "board/make_move.h"
#include "board/move_generation.h"
#include "evaluation/evaluation.h"
#include "tests/support/data_files.h"

namespace korvane {
namespace {

constexpr int MaxPositions = 4000;

const char* const EndgameStarts[] = {
    "8/8/4k3/8/8/4P3/4K3/8 w - - 0 1",
    "8/8/8/8/8/k7/P7/1B2K3 w - - 0 1",
    "4k3/8/8/8/8/8/8/2BNK3 w - - 0 1",
    "4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1",
    "3rk3/8/8/8/8/8/8/3QK3 w - - 0 1",
    "8/8/3k4/8/8/8/8/4K2R b - - 0 1",
    "3rk3/8/8/8/4P3/8/8/3RK3 w - - 0 1",
    "2nrk3/8/8/8/8/8/3PP3/3RK3 w - - 0 1",
    "4k3/pp3p2/2b3p1/8/3P4/2P1B3/P4PP1/6K1 w - - 0 1",
    "r3k2r/pp3ppp/8/8/8/8/PP3PPP/R3K2R w KQkq - 0 1",
    "8/5pk1/6p1/8/8/6P1/5PK1/2r1R3 w - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
};

struct StoredPosition {
    BoardPosition board;
    PositionState state;
    MaterialState material;
    KeyTracker keys;  // one entry per stack, as for a position set from FEN
    TermScore pst_sum;
};

class PositionSet {
public:
    explicit PositionSet(bool shuffled) : tables(std::make_unique<BoardTables>()), slot(*tables) {
        pst.expand(EvalParams::defaults());
        slot.set_start_position();
        const std::vector<std::string> starts = test::data_fens(test::OpeningSuiteFile);
        // Figures from another set of positions would not compare with earlier ones.
        if (starts.empty()) {
            std::fprintf(stderr, "eval_benchmark: %s\n",
                         test::missing_data(test::OpeningSuiteFile).c_str());
            std::exit(1);
        }
        std::mt19937 rng(12345);
        for (int repeat = 0; repeat < 25; ++repeat)
            for (const char* fen : EndgameStarts)
                sample_game(fen, rng, 4);
        for (std::size_t i = 0; i < starts.size() && positions.size() < MaxPositions; i += 3)
            sample_game(starts[i], rng, 1);
        if (shuffled)
            std::shuffle(positions.begin(), positions.end(), rng);
    }

    // Copy stored position i into the bound position, with the running piece-square sum
    // the search would have kept for it.
    void load(std::size_t i, Evaluation& evaluation) {
        const StoredPosition& p = positions[i];
        slot.board = p.board;
        slot.states.back() = p.state;
        slot.material = p.material;
        slot.keys.copy_stacks_from(p.keys);
        evaluation.pst_sum() = p.pst_sum;
    }

    std::size_t size() const { return positions.size(); }
    ChessPosition& bound() { return slot; }

private:
    // Random play from fen, keeping every `every`-th position of the game.
    void sample_game(const std::string& fen, std::mt19937& rng, int every) {
        ChessPosition position(*tables);
        position.fen(fen);
        MoveGenContext context(position);
        MoveList list;
        const int plies = 20 + int(rng() % 60);
        for (int ply = 0; ply < plies && positions.size() < MaxPositions; ++ply) {
            generate_legal_moves(context, position, list);
            if (list.count == 0)
                return;
            make_move(position, list.entries[rng() % list.count].move);
            if (ply % every == 0)
                store(position);
        }
    }

    void store(const ChessPosition& position) {
        StoredPosition stored{position.board,
                              position.state(),
                              position.material,
                              {},
                              pst.board_sum(position.board.squares)};
        stored.keys.bind(*position.key_tables);
        stored.keys.init_from_board(position);
        positions.push_back(std::move(stored));
    }

    std::unique_ptr<BoardTables> tables;
    ChessPosition slot;
    PieceSquareTables pst;
    std::vector<StoredPosition> positions;
};

PositionSet& game_ordered_set() {
    static PositionSet set(false);
    return set;
}

PositionSet& shuffled_set() {
    static PositionSet set(true);
    return set;
}

void evaluate_all(PositionSet& set, Evaluation& evaluation, benchmark::State& state) {
    double sum = 0;
    for (std::size_t i = 0; i < set.size(); ++i) {
        set.load(i, evaluation);
        sum += evaluation.evaluate();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.items_processed() + std::int64_t(set.size()));
}

// Pawn table warm, positions in game order: consecutive positions often share their pawns.
void BM_EvaluateWarm(benchmark::State& state) {
    PositionSet& set = game_ordered_set();
    Evaluation evaluation(set.bound());
    for (auto _ : state)
        evaluate_all(set, evaluation, state);
}
BENCHMARK(BM_EvaluateWarm)->Unit(benchmark::kMillisecond);

// Pawn table emptied before every pass and positions shuffled: nearly every evaluation
// analyses its pawns afresh.
void BM_EvaluateCold(benchmark::State& state) {
    PositionSet& set = shuffled_set();
    Evaluation evaluation(set.bound());
    for (auto _ : state) {
        state.PauseTiming();
        evaluation.clear();
        state.ResumeTiming();
        evaluate_all(set, evaluation, state);
    }
}
BENCHMARK(BM_EvaluateCold)->Unit(benchmark::kMillisecond);

// The cost of copying a stored position into the bound one, which both benchmarks above
// include.
void BM_LoadOnly(benchmark::State& state) {
    PositionSet& set = game_ordered_set();
    Evaluation evaluation(set.bound());
    for (auto _ : state) {
        for (std::size_t i = 0; i < set.size(); ++i) {
            set.load(i, evaluation);
        }
        benchmark::DoNotOptimize(evaluation.pst_sum());
        state.SetItemsProcessed(state.items_processed() + std::int64_t(set.size()));
    }
}
BENCHMARK(BM_LoadOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
