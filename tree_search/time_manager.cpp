#include "tree_search/time_manager.h"

#include <algorithm>
#include <limits>

namespace korvane {

namespace {

// Results are kept within +-Int64Max, so negating or dividing them never overflows.
constexpr std::int64_t Int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Int32Min = std::numeric_limits<std::int32_t>::min();

// Spend up to one and a half times the even share of the remaining time on this move: the
// clock is refilled by the increments, and the search usually stops early on its own.
constexpr double BudgetStretch = 1.5;
// Keep a reserve of two moves' shares for the moves still to come.
constexpr std::int64_t ReserveMoves = 2;
// Modern lets a search run to three times its target before the hard limit stops it.
constexpr std::int64_t ModernTargetStretch = 3;

std::int64_t clamp_to_int64(double value) {
    // 2^63 as a double; every double below it in magnitude converts exactly or truncates.
    constexpr double Limit = 9223372036854775808.0;
    if (value >= Limit)
        return Int64Max;
    if (value <= -Limit)
        return -Int64Max;
    return std::int64_t(value);
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    if (b > 0 && a > Int64Max - b)
        return Int64Max;
    if (b < 0 && a < -Int64Max - b)
        return -Int64Max;
    return a + b;
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
    return saturating_add(a, b == std::numeric_limits<std::int64_t>::min() ? Int64Max : -b);
}

std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
    if (a == 0 || b == 0)
        return 0;
    const bool negative = (a < 0) != (b < 0);
    const std::uint64_t magnitude_a = a < 0 ? 0 - std::uint64_t(a) : std::uint64_t(a);
    const std::uint64_t magnitude_b = b < 0 ? 0 - std::uint64_t(b) : std::uint64_t(b);
    if (magnitude_a > std::uint64_t(Int64Max) / magnitude_b)
        return negative ? -Int64Max : Int64Max;
    const std::int64_t product = std::int64_t(magnitude_a * magnitude_b);
    return negative ? -product : product;
}

std::int32_t clamp_to_int32(std::int64_t value) {
    return value > Int32Max ? Int32Max : value < Int32Min ? Int32Min : std::int32_t(value);
}

}  // namespace

void TimeManager::reset() {
    watch.reset();
    values.movestogo = ResetMovesToGo;
    values.wtime = Unset;
    values.btime = Unset;
    values.winc = 0;
    values.binc = 0;
    values.movetime = Unset;
    clear_infinite_and_ponder();
}

std::int64_t TimeManager::scaled(std::int32_t value) const {
    return values.nodes_time != 0 ? saturating_mul(value, values.nodes_time) : value;
}

std::int64_t TimeManager::budget() const {
    if (!plans_modern())
        return classic_budget();
    // A long iteration may run past the target, but never into the last half of the clock.
    const std::int64_t limit =
        std::min(saturating_mul(target(), ModernTargetStretch), spendable_time() / 2);
    return saturating_add(reserve(), limit);
}

std::int64_t TimeManager::target() const {
    if (!plans_modern())
        return classic_budget();
    const std::int64_t moves = std::min(values.movestogo, ModernMovesToGoCap);
    return saturating_add(spendable_time() / moves, own_increment());
}

bool TimeManager::plans_modern() const {
    return clock_plan == ClockPlan::modern && own_time() != Unset;
}

// A clock that counts nodes has no transmission delay to allow for.
std::int64_t TimeManager::reserve() const { return values.nodes_time == 0 ? overhead() : 0; }

std::int64_t TimeManager::spendable_time() const {
    return std::max(std::int64_t(0), saturating_sub(own_time(), reserve()));
}

std::int64_t TimeManager::classic_budget() const {
    const std::int64_t own = own_time();
    const std::int64_t increment = own_increment();
    const std::int64_t increments = saturating_mul(increment, values.movestogo);
    const std::int64_t expected = saturating_add(own, increments);
    const std::int64_t stretched = clamp_to_int64(double(expected) * BudgetStretch);
    const std::int64_t share = stretched / (std::int64_t(values.movestogo) + ReserveMoves);
    // Increments still to come are no time on the clock now: with a large increment the
    // share can exceed the time left. Capped at the own time, the search stops with the
    // move overhead (which used() adds) still on the clock. Node budgets need no cap.
    if (own != Unset && values.nodes_time == 0)
        return std::min(share, own);
    return share;
}

std::int64_t TimeManager::used(std::int64_t nodes) const {
    if (values.nodes_time > 0 && nodes > 0)
        return nodes;
    return saturating_add(watch.elapsed_ms(), overhead());
}

// A fixed move time shorter than twice the overhead would leave almost nothing to search
// with: of a move time, at most half is kept back for the GUI and the transmission.
std::int64_t TimeManager::overhead() const {
    if (values.movetime == Unset)
        return values.move_overhead;
    return std::clamp(values.movetime / 2, std::int64_t(0), values.move_overhead);
}

bool TimeManager::has_no_time_limit() const { return flags.load(std::memory_order_relaxed) != 0; }

bool TimeManager::time_up(std::int64_t nodes) const {
    if (has_no_time_limit())
        return false;
    const std::int64_t spent = used(nodes);
    if (values.movetime <= spent)
        return true;
    if (values.movetime != Unset)
        return false;
    return spent > budget();
}

std::int32_t TimeManager::percent_used(std::int64_t nodes) const {
    if (has_no_time_limit() || values.movetime < Unset)
        return 0;
    const std::int64_t share = target();
    // No time at all to share: the whole of it is used.
    if (share == 0)
        return 100;
    // The time this search has actually spent, without the overhead: the overhead is kept
    // in hand by the hard limit, and counting it here too would end short searches at once.
    const std::int64_t spent = values.nodes_time > 0 && nodes > 0 ? nodes : watch.elapsed_ms();
    return clamp_to_int32(saturating_mul(spent, 100) / share);
}

std::int64_t TimeManager::time_left(std::int64_t nodes) const {
    const std::int64_t available = values.movetime != Unset ? values.movetime : budget();
    return saturating_sub(available, used(nodes));
}

}  // namespace korvane
