#pragma once

// The clock limits of one search and the three time questions the search asks while it runs:
// must it stop now (time_up, the hard limit), how much of its budget has it used
// (percent_used, the soft limit the root applies) and how much time is left (time_left).
//
// The front end writes the limits while no search runs. The search thread reads them and
// runs the clock; the only values the front end changes during a search are the infinite
// and ponder flags ("stop", "ponderhit", "quit"), so those two live in one atomic byte that
// both threads may touch at any time, and "clear both" is a single store.
//
// With NodesTime k > 0 every clock value is multiplied by k as it is set, and the search's
// node count then stands for the time used: the budget becomes a node budget.
//
// Arithmetic saturates instead of overflowing, so absurd clock or option values from a GUI
// give an absurd but well-defined budget.

#include <atomic>
#include <cstdint>

#include "tree_search/stopwatch.h"

namespace korvane {

// How a search shares out its clock. Classic keeps the move overhead back from every move;
// Modern aims at a target time and keeps the overhead back once, from the whole clock.
enum class ClockPlan : std::uint8_t { classic, modern };

class TimeManager {
public:
    // Marks a clock value that "go" did not give.
    static constexpr std::int64_t Unset = std::int64_t(1) << 60;
    static constexpr std::int32_t ResetMovesToGo = 999;
    // What "go" assumes, and what a movestogo of 0 or less becomes.
    static constexpr std::int32_t DefaultMovesToGo = 20;
    static constexpr std::int64_t DefaultMoveOverheadMs = 100;
    // Modern spreads its clock over at most this many moves, however many are to go.
    static constexpr std::int32_t ModernMovesToGoCap = 25;

    TimeManager() = default;
    TimeManager(const TimeManager&) = delete;
    TimeManager& operator=(const TimeManager&) = delete;

    // Forgets the limits of the last "go": clock reset, movestogo 999, no clock times, no
    // increments, infinite and ponder off. MoveOverhead, NodesTime and the side to move stay.
    void reset();

    // Clock values as "go" gives them (milliseconds, the low 32 bits of the number read).
    void set_wtime(std::int32_t ms) { values.wtime = scaled(ms); }
    void set_btime(std::int32_t ms) { values.btime = scaled(ms); }
    void set_winc(std::int32_t ms) { values.winc = scaled(ms); }
    void set_binc(std::int32_t ms) { values.binc = scaled(ms); }
    void set_movetime(std::int32_t ms) { values.movetime = scaled(ms); }
    void set_movestogo(std::int32_t moves) {
        values.movestogo = moves > 0 ? moves : DefaultMovesToGo;
    }

    void set_move_overhead(std::int64_t ms) { values.move_overhead = ms; }
    void set_nodes_time(std::int64_t nodes_per_ms) { values.nodes_time = nodes_per_ms; }
    void set_white_to_move(bool is_white) { values.white_to_move = is_white; }
    // Chosen by the search as it starts; the front end's reset leaves it as it is.
    void set_plan(ClockPlan p) { clock_plan = p; }

    void set_infinite() { flags.fetch_or(InfiniteFlag, std::memory_order_relaxed); }
    void set_ponder() { flags.fetch_or(PonderFlag, std::memory_order_relaxed); }
    void clear_ponder() { flags.fetch_and(std::uint8_t(~PonderFlag), std::memory_order_relaxed); }
    void clear_infinite_and_ponder() { flags.store(0, std::memory_order_relaxed); }
    bool is_infinite() const { return flags.load(std::memory_order_relaxed) & InfiniteFlag; }
    bool is_pondering() const { return flags.load(std::memory_order_relaxed) & PonderFlag; }

    // The hard limit; `nodes` is the search's node count.
    bool time_up(std::int64_t nodes) const;
    // Share of the target (Classic's is its budget) used, in percent, counting the time
    // spent (or the nodes) without the overhead; 0 while there is no budget to share
    // (infinite, pondering or a fixed move time), 100 when the target is 0.
    std::int32_t percent_used(std::int64_t nodes) const;
    // Move time, or else budget, minus what has been used; ignores infinite and ponder.
    std::int64_t time_left(std::int64_t nodes) const;

    // What this move may use, overhead included. Classic: (T + I * movestogo) * 1.5 /
    // (movestogo + 2) with T and I the own clock time and increment, but never more than T
    // itself (milliseconds only). Modern: the overhead plus the lesser of three targets and
    // half of what the clock holds beyond the overhead.
    std::int64_t budget() const;
    // Modern's target: what the clock holds beyond the overhead, shared over the moves to go
    // (at most ModernMovesToGoCap), plus the increment. Classic's is its budget.
    std::int64_t target() const;
    // The node count when NodesTime is on and nodes > 0, else elapsed time plus overhead.
    std::int64_t used(std::int64_t nodes) const;
    // MoveOverhead, but at most half the move time when "go" gave one.
    std::int64_t overhead() const;

    Stopwatch& clock() { return watch; }
    const Stopwatch& clock() const { return watch; }

    // The values as set (times already scaled by NodesTime).
    struct Limits {
        std::int32_t movestogo = ResetMovesToGo;
        std::int64_t wtime = Unset;
        std::int64_t btime = Unset;
        std::int64_t winc = 0;
        std::int64_t binc = 0;
        std::int64_t movetime = Unset;
        std::int64_t move_overhead = DefaultMoveOverheadMs;
        std::int64_t nodes_time = 0;
        bool white_to_move = true;
    };
    const Limits& limits() const { return values; }

private:
    static constexpr std::uint8_t InfiniteFlag = 1;
    static constexpr std::uint8_t PonderFlag = 2;

    Limits values;
    ClockPlan clock_plan = ClockPlan::classic;
    std::atomic<std::uint8_t> flags{0};
    Stopwatch watch;

    std::int64_t scaled(std::int32_t value) const;
    std::int64_t own_time() const { return values.white_to_move ? values.wtime : values.btime; }
    std::int64_t own_increment() const { return values.white_to_move ? values.winc : values.binc; }
    std::int64_t classic_budget() const;
    // Whether the Modern plan shares out this search's time: it needs an own clock time.
    bool plans_modern() const;
    // What the Modern plan keeps back from the whole clock: the overhead, or nothing when
    // the clock counts nodes.
    std::int64_t reserve() const;
    // The own clock time beyond the reserve.
    std::int64_t spendable_time() const;
    bool has_no_time_limit() const;
};

}  // namespace korvane
