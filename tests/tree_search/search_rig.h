#pragma once

// A complete search set-up for tests and tools: shared tables with a small transposition
// table, the game position, a listener that locks and wakes as the engine's front end does,
// and the Analysis, plus helpers that set a position and the limits the way "position" and
// "go" do.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/chess_position.h"
#include "board/make_move.h"
#include "board/move_generation.h"
#include "board/move_text.h"
#include "tests/support/positions.h"
#include "tree_search/analysis.h"
#include "tree_search/fixed_depth_search.h"
#include "tree_search/shared_tables.h"

namespace korvane::test {

inline constexpr std::int64_t TestHashMib = 16;

// The search state changes under command_mutex, and every signal wakes the threads that
// wait on command_signal.
struct LockingListener final : SearchListener {
    std::mutex command_mutex;
    std::condition_variable command_signal;

    void record_state(const std::function<void()>& change) override {
        const std::lock_guard<std::mutex> guard(command_mutex);
        change();
    }
    void new_best_move() override { command_signal.notify_all(); }
    void search_finished() override { command_signal.notify_all(); }
};

struct SearchRig {
    SharedTables tables{TestHashMib};
    ChessPosition position{tables.board};
    LockingListener listener;
    Analysis analysis{position, tables, listener};

    // "position fen <fen> moves <moves>", then the limit reset of "go" with no arguments.
    void set_position(const std::string& fen, const std::vector<std::string>& moves = {}) {
        position.fen(fen);
        for (const std::string& text : moves) {
            const Move m = legal_move_from_text(position, text);
            if (m.is_null())
                throw std::logic_error("SearchRig: illegal test move " + text);
            make_move(position, m);
        }
        analysis.set_position(position);
        reset_limits();
    }

    // The style every search of the rig runs in (its limits carry it).
    SearchStyle style = SearchStyle::classic;

    void reset_limits() {
        analysis.set_limits(SearchLimits{.style = style});
        tables.time.reset();
        tables.time.set_movestogo(TimeManager::DefaultMovesToGo);
    }

    SearchStatus& status() { return analysis.search_status(); }

    // A fixed-depth search from a cleared state, as "bench" runs it.
    FixedDepthResult search_cleared(int depth) {
        analysis.clear_learned();
        return search_to_fixed_depth(analysis, depth);
    }

    std::string best_move_text() const {
        return move_text(analysis.search_status().root_best_move().move, false);
    }

    std::vector<Move> legal_moves() { return test::legal_moves(position); }
};

}  // namespace korvane::test
