#pragma once

// One self-play game of the Modern style against itself, fixed by its seed alone.
//
// Step 1, the opening: 8 or 9 random legal plies from the start position; an opening whose
// side to move a short search scores beyond OpeningScoreLimit, or that has no legal move, is
// drawn again from the same random stream. Step 2, the game: each move is the best move of a
// search that starts no iteration past the node budget and stops at four times it, on a
// table and histories cleared for the game. Step 3, the end: mate, stalemate, threefold
// repetition, the fifty-move rule and bare kings (or a lone minor piece) by the rules; a win
// once the score has stayed beyond WinScore for WinPlies plies in a row; a draw once, from
// DrawFromPly on, it has stayed within DrawScore for DrawPlies plies; and a draw at PlyCap.
//
// Every step depends on the seed and the search alone, and the search counts nodes, not time,
// so a seed gives the same game on every machine, build and thread count.

#include <cstdint>

#include "tools/selfplay/game_record.h"
#include "tree_search/analysis.h"
#include "tree_search/shared_tables.h"

namespace korvane::selfplay {

struct SelfPlaySettings {
    std::int64_t node_budget = 5000;
    // The hard cap on one search, in multiples of the budget.
    static constexpr int HardCapFactor = 4;
    static constexpr int OpeningScoreLimit = 400;
    static constexpr int WinScore = 1000;
    static constexpr int WinPlies = 4;
    static constexpr int DrawScore = 10;
    static constexpr int DrawPlies = 12;
    static constexpr int DrawFromPly = 80;
    static constexpr int PlyCap = 400;
};

// A 64-bit generator with a 64-bit state (SplitMix64): the same numbers on every platform.
class SeedRandom {
public:
    explicit SeedRandom(std::uint64_t seed) : state(seed) {}
    std::uint64_t next();
    // Uniform enough below n for choosing among moves (n is far below 2^32).
    std::uint32_t below(std::uint32_t n) { return std::uint32_t(next() % n); }

private:
    std::uint64_t state;
};

// The tables, position and searcher of one game at a time; one per worker thread.
class SelfPlayer {
public:
    explicit SelfPlayer(SelfPlaySettings settings);
    SelfPlayer(const SelfPlayer&) = delete;
    SelfPlayer& operator=(const SelfPlayer&) = delete;

    GameRecord play(std::uint64_t seed);

private:
    struct SilentListener final : SearchListener {
        void record_state(const std::function<void()>& change) override { change(); }
        void new_best_move() override {}
        void search_finished() override {}
    };

    // The smallest table: a game needs little and each worker has its own.
    static constexpr std::int64_t TableMib = TranspositionTable::MinimumMib;

    SelfPlaySettings settings;
    SharedTables tables{TableMib};
    ChessPosition position{tables.board};
    SilentListener listener;
    Analysis analysis{position, tables, listener};

    void choose_opening(SeedRandom& random);
    bool play_random_plies(SeedRandom& random, int plies);
    MoveEntry search_move(int& score);
    bool has_legal_move();
    bool is_threefold() const;
    bool has_mating_material() const;
};

}  // namespace korvane::selfplay
