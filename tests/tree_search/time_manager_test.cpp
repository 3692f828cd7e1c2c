/*
 * Checks how clock settings become a thinking budget and how the search learns that it should
 * stop. The setters store limits, budget and target are worked out from them, and time_up,
 * time_left and percent_used set these against what has been used: a nonzero node count when
 * NodesTime is on, otherwise the wall clock since start. The hard limit counts the move overhead
 * as used wall-clock time, the soft percentage does not. Options come first, then reset, the
 * limits and the clock start. Tests that sleep check bounds, because a sleep may last longer than
 * asked.
 */
#include "tree_search/time_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "tests/support/case_name.h"

namespace korvane {
namespace {

using test::CaseName;

// A manager as "go" leaves it: reset, then movestogo 20 before the arguments are read.
void prepare_go(TimeManager& tm) {
    // The order matters: reset puts movestogo back to 999 and would wipe out a value set before
    // it.
    tm.reset();
    tm.set_movestogo(TimeManager::DefaultMovesToGo);
}

struct BudgetCase {
    std::string name;
    std::int64_t nodes_time;
    bool white_to_move;
    std::int32_t wtime, btime, winc, binc, movestogo;
    std::int64_t expected_budget;
};

// Marks an argument the test leaves out, so its setter is not called. A real value of -1 cannot be
// expressed; the negative cases therefore use other numbers, such as -5000 and -3.
constexpr std::int32_t NotGiven = -1;

void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

class BudgetTest : public testing::TestWithParam<BudgetCase> {};

TEST_P(BudgetTest, MatchesTheWorkedFigure) {
    const BudgetCase& c = GetParam();
    TimeManager tm;
    // NodesTime has to be set before the clock values, because each setter multiplies by it on
    // storing. It and the side to move survive reset, so both may come before prepare_go.
    tm.set_nodes_time(c.nodes_time);
    tm.set_white_to_move(c.white_to_move);
    prepare_go(tm);
    if (c.wtime != NotGiven)
        tm.set_wtime(c.wtime);
    if (c.btime != NotGiven)
        tm.set_btime(c.btime);
    tm.set_winc(c.winc);
    tm.set_binc(c.binc);
    if (c.movestogo != NotGiven)
        tm.set_movestogo(c.movestogo);
    EXPECT_EQ(tm.budget(), c.expected_budget);
}

// The figures follow (T + movestogo * I) * 1.5 / (movestogo + 2), truncated. With 60000 ms, 1000
// ms increment and 20 moves that is 80000 * 1.5 / 22 = 5454. On the wall clock the result is
// capped at the own time: 1000 ms with 5000 increment gives 6886, cut to 1000, and a negative
// clock is passed on as it is. Counted in nodes there is no cap. In the last case the product
// stops at INT64_MAX, and dividing by 2^31 + 1 leaves 4,294,967,294.
INSTANTIATE_TEST_SUITE_P(
    Figures,
    BudgetTest,
    testing::Values(
        BudgetCase{"SixtySecondsPlusOneSecondIncrement", 0, true, 60000, 60000, 1000, 1000,
                   NotGiven, 5454},
        BudgetCase{"SixtySecondsNoIncrement", 0, true, 60000, 60000, 0, 0, NotGiven, 4090},
        BudgetCase{"BlackUsesItsOwnClock", 0, false, 60000, 30000, 1000, 500, NotGiven, 2727},
        BudgetCase{"NodesTimeTurnsTimeIntoNodes", 1000, true, 10000, NotGiven, 0, 0, NotGiven,
                   681'818},
        BudgetCase{"MovesToGoOne", 0, true, 6'000'000, 6'000'000, 0, 0, 1, 3'000'000},
        BudgetCase{"MovesToGoZeroMeansTwenty", 0, true, 60000, 60000, 0, 0, 0, 4090},
        BudgetCase{"NegativeMovesToGoMeansTwenty", 0, true, 60000, 60000, 0, 0, -3, 4090},
        BudgetCase{"NoClockIsNoLimit", 0, true, NotGiven, NotGiven, 0, 0, NotGiven,
                   78'608'284'405'012'293},
        BudgetCase{"ZeroTime", 0, true, 0, 0, 0, 0, NotGiven, 0},
        BudgetCase{"TimeBelowOneShareRoundsToZero", 0, true, 14, 14, 0, 0, NotGiven, 0},
        BudgetCase{"NegativeTimeIsTheBudget", 0, true, -5000, 60000, 0, 0, NotGiven, -5000},
        BudgetCase{"LargeIncrementIsCappedAtTheOwnTime", 0, true, 1000, 60000, 5000, 0, NotGiven,
                   1000},
        BudgetCase{"NegativeTimeWithLargeIncrementStillStops", 0, true, -5000, 60000, 10000, 0,
                   NotGiven, -5000},
        BudgetCase{"NodeBudgetIsNotCapped", 10, true, 1000, 60000, 5000, 0, NotGiven, 68'863},
        BudgetCase{"HugeValuesSaturate", 10'000, true, 2'147'483'647, 0, 2'147'483'647, 0,
                   2'147'483'647, 4'294'967'294}),
    CaseName{});

// Modern: target = (T - overhead) / min(movestogo, 25) + I; budget = overhead +
// min(3 * target, (T - overhead) / 2). With NodesTime on there is no overhead to keep back.
struct ModernPlanCase {
    std::string name;
    std::int64_t nodes_time;
    std::int32_t wtime, winc, movestogo;
    std::int64_t expected_target, expected_budget;
};

void PrintTo(const ModernPlanCase& c, std::ostream* os) { *os << c.name; }

class ModernPlanTest : public testing::TestWithParam<ModernPlanCase> {};

TEST_P(ModernPlanTest, MatchesTheWorkedFigure) {
    const ModernPlanCase& c = GetParam();
    TimeManager tm;
    tm.set_nodes_time(c.nodes_time);
    prepare_go(tm);
    tm.set_plan(ClockPlan::modern);
    if (c.wtime != NotGiven)
        tm.set_wtime(c.wtime);
    tm.set_winc(c.winc);
    if (c.movestogo != NotGiven)
        tm.set_movestogo(c.movestogo);
    EXPECT_EQ(tm.target(), c.expected_target);
    EXPECT_EQ(tm.budget(), c.expected_budget);
}

// The overhead is 100 ms here. For 5000 ms plus 50, the target is 4900 / 20 + 50 = 295 and the
// budget 100 + min(885, 2450) = 985. At 300 ms the half of the clock decides instead: 100 +
// min(180, 100) = 200. A clock below the overhead counts as nothing left to share out, so 80 ms
// gives a target of just the increment, 50, and a budget of just the overhead, 100.
INSTANTIATE_TEST_SUITE_P(
    Figures,
    ModernPlanTest,
    testing::Values(
        ModernPlanCase{"FiveSecondsPlusFifty", 0, 5000, 50, NotGiven, 295, 985},
        ModernPlanCase{"LowClockKeepsHalfOfItBack", 0, 300, 50, NotGiven, 60, 200},
        ModernPlanCase{"ClockWithinTheOverheadStopsAtOnce", 0, 80, 50, NotGiven, 50, 100},
        ModernPlanCase{"NegativeClockStopsAtOnce", 0, -5000, 0, NotGiven, 0, 100},
        ModernPlanCase{"ManyMovesToGoAreCapped", 0, 60000, 0, 40, 2396, 7288},
        ModernPlanCase{"MovesToGoOneKeepsHalfBack", 0, 10000, 0, 1, 9900, 5050},
        ModernPlanCase{"NodesTimeKeepsNoOverhead", 1000, 10000, 0, NotGiven, 500'000, 1'500'000},
        ModernPlanCase{"NoClockIsNoLimit", 0, NotGiven, 0, NotGiven, 78'608'284'405'012'293,
                       78'608'284'405'012'293},
        ModernPlanCase{"HugeValuesSaturate", 10'000, 2'147'483'647, 2'147'483'647, 2'147'483'647,
                       22'333'829'928'800, 10'737'418'235'000}),
    CaseName{});

TEST(TimeManagerTest, ModernPercentUsedIsOfTheTarget) {
    TimeManager tm;
    tm.set_nodes_time(1000);
    prepare_go(tm);
    tm.set_plan(ClockPlan::modern);
    tm.set_wtime(10000);  // target 500,000 nodes, budget 1,500,000
    tm.clock().start();
    // 350,000 is 70 percent of the target of 500,000; measured against the budget it would be 23.
    // The hard limit below still uses the budget.
    EXPECT_EQ(tm.percent_used(350'000), 70);
    EXPECT_FALSE(tm.time_up(1'500'000));
    EXPECT_TRUE(tm.time_up(1'500'001));
}

TEST(TimeManagerTest, ResetRestoresTheGoDefaultsButKeepsOptionsAndSide) {
    TimeManager tm;
    // Each setting gets a value different from its default, so one that reset misses, or one that
    // it wrongly clears, shows up below.
    tm.set_move_overhead(250);
    tm.set_nodes_time(7);
    tm.set_white_to_move(false);
    tm.set_wtime(1);
    tm.set_btime(2);
    tm.set_winc(3);
    tm.set_binc(4);
    tm.set_movetime(5);
    tm.set_movestogo(6);
    tm.set_infinite();
    tm.set_ponder();
    tm.clock().start();

    tm.reset();
    EXPECT_EQ(tm.limits().movestogo, 999);
    EXPECT_EQ(tm.limits().wtime, TimeManager::Unset);
    EXPECT_EQ(tm.limits().btime, TimeManager::Unset);
    EXPECT_EQ(tm.limits().winc, 0);
    EXPECT_EQ(tm.limits().binc, 0);
    EXPECT_EQ(tm.limits().movetime, TimeManager::Unset);
    EXPECT_FALSE(tm.is_infinite());
    EXPECT_FALSE(tm.is_pondering());
    EXPECT_TRUE(tm.clock().is_stopped());
    EXPECT_EQ(tm.limits().move_overhead, 250);
    EXPECT_EQ(tm.limits().nodes_time, 7);
    EXPECT_FALSE(tm.limits().white_to_move);
}

TEST(TimeManagerTest, NodesTimeScalesEveryClockValueAsItIsSet) {
    TimeManager tm;
    tm.set_nodes_time(3);
    tm.set_wtime(10);
    // A negative clock keeps its sign when scaled, -20 * 3 = -60, so the rules for negative time
    // still apply in node mode.
    tm.set_btime(-20);
    tm.set_winc(30);
    tm.set_binc(40);
    tm.set_movetime(50);
    EXPECT_EQ(tm.limits().wtime, 30);
    EXPECT_EQ(tm.limits().btime, -60);
    EXPECT_EQ(tm.limits().winc, 90);
    EXPECT_EQ(tm.limits().binc, 120);
    EXPECT_EQ(tm.limits().movetime, 150);
}

// With NodesTime on, the node count is the time used, which makes the limits exact to test.
class NodeBudgetTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so flags and limits set in one do not reach
    // the next. The budget is 10,000,000 * 1.5 / 22 = 681,818.
    NodeBudgetTest() {
        tm.set_nodes_time(1000);
        prepare_go(tm);
        tm.set_wtime(10000);  // budget 681,818 nodes
        tm.clock().start();
    }
    TimeManager tm;
};

TEST_F(NodeBudgetTest, HardLimitFiresOnlyOnceTheBudgetIsExceeded) {
    // Reaching the budget exactly is still allowed; the comparison is strict.
    EXPECT_FALSE(tm.time_up(681'818));
    EXPECT_TRUE(tm.time_up(681'819));
}

TEST_F(NodeBudgetTest, NodeCountsBeyondThirtyTwoBitsStillCount) {
    tm.set_wtime(2'000'000'000);  // 2 * 10^12 nodes: a budget only a 64-bit count can reach
    // Comes to 136,363,636,363 nodes. A count cut to 32 bits could not reach it, and the search
    // would then run on.
    const std::int64_t budget = tm.budget();
    EXPECT_FALSE(tm.time_up(budget));
    EXPECT_TRUE(tm.time_up(budget + 1));
    EXPECT_EQ(tm.time_left(budget - 5), 5);
}

TEST_F(NodeBudgetTest, TimeLeftIsTheBudgetMinusTheNodes) {
    EXPECT_EQ(tm.time_left(1), 681'817);
    // Overspending is reported as a negative number and not clamped to zero: 681,818 - 700,000 =
    // -18,182.
    EXPECT_EQ(tm.time_left(700'000), -18'182);
}

TEST_F(NodeBudgetTest, InfiniteIsNeverStoppedByTheClock) {
    tm.set_infinite();
    EXPECT_FALSE(tm.time_up(1'000'000'000));
    // The soft share has to read 0 as well, or a check on the percentage could end an infinite
    // search.
    EXPECT_EQ(tm.percent_used(1'000'000'000), 0);
}

TEST_F(NodeBudgetTest, PonderIsNotStoppedUntilPonderhit) {
    tm.set_ponder();
    // The same count is used before and after clear_ponder. It is above the budget of 681,818, so
    // the flag alone decides the answer.
    EXPECT_FALSE(tm.time_up(1'000'000));
    tm.clear_ponder();
    EXPECT_TRUE(tm.time_up(1'000'000));
}

TEST_F(NodeBudgetTest, PonderhitKeepsTheInfiniteFlag) {
    tm.set_infinite();
    tm.set_ponder();
    // The two flags are independent: clearing one leaves the other in force, and the limit comes
    // back only when both are gone.
    tm.clear_ponder();
    EXPECT_TRUE(tm.is_infinite());
    EXPECT_FALSE(tm.time_up(1'000'000));
    tm.clear_infinite_and_ponder();
    EXPECT_TRUE(tm.time_up(1'000'000));
}

TEST_F(NodeBudgetTest, NodeCountZeroMeasuresTheWallClock) {
    // The root's soft check passes 0: elapsed (about 0 ms), plus the overhead of 100 for the
    // hard limit, without it for the soft one.
    EXPECT_EQ(tm.used(0), 100);
    EXPECT_EQ(tm.percent_used(0), 0);
}

TEST_F(NodeBudgetTest, PercentUsedDoesNotOverflowOnLongSearches) {
    // 30,000,000 nodes of a 681,818 node budget: the product with 100 exceeds 32 bits.
    EXPECT_EQ(tm.percent_used(30'000'000), 4400);
}

// The wall-clock paths: right after the clock starts, elapsed is 0 ms (a test that stalls
// for a whole second could see 1000 more, which none of the margins below depend on).
class ClockBudgetTest : public testing::Test {
protected:
    ClockBudgetTest() {
        prepare_go(tm);
        tm.set_wtime(60000);
        tm.set_winc(1000);  // budget 5454 ms
        tm.clock().start();
    }
    TimeManager tm;
};

TEST_F(ClockBudgetTest, HardLimitCountsTheMoveOverhead) {
    // With 0 ms elapsed the overhead alone is weighed against the budget of 5454. 4454 leaves a
    // margin of 1000 ms for a slow test, while 5455 is over by one without any waiting. The node
    // count is ignored, as NodesTime is off.
    tm.set_move_overhead(5454 - 1000);
    EXPECT_FALSE(tm.time_up(12345));
    tm.set_move_overhead(5455);
    EXPECT_TRUE(tm.time_up(12345));
}

// The overhead is kept in hand by the hard limit only: a small budget whose soft share the
// overhead alone would exceed still leaves the search its time.
TEST_F(ClockBudgetTest, SoftLimitCountsTheTimeSpentWithoutTheOverhead) {
    tm.set_wtime(2700);
    tm.set_winc(50);
    // (2700 + 20 * 50) * 1.5 / 22 = 252. An overhead of 253 is more than the whole budget, so the
    // hard limit fires at once while the soft share stays at 0.
    ASSERT_EQ(tm.budget(), 252);
    EXPECT_EQ(tm.percent_used(0), 0);
    EXPECT_FALSE(tm.time_up(0));
    tm.set_move_overhead(253);
    EXPECT_EQ(tm.percent_used(0), 0);
    EXPECT_TRUE(tm.time_up(0));
}

TEST_F(ClockBudgetTest, PercentUsedIsTheShareOfTheBudget) {
    tm.set_wtime(100);
    tm.set_winc(0);
    // 100 * 1.5 / 22 is 6.8, truncated to 6, so a sleep of 6 ms uses it up. A longer sleep only
    // raises the share.
    ASSERT_EQ(tm.budget(), 6);
    std::this_thread::sleep_for(std::chrono::milliseconds(6));
    EXPECT_GE(tm.percent_used(0), 100);
}

TEST_F(ClockBudgetTest, MoveTimeOverridesTheBudget) {
    tm.set_movetime(1000);
    tm.set_move_overhead(100);
    EXPECT_FALSE(tm.time_up(0));
    EXPECT_EQ(tm.percent_used(0), 0);  // no soft limit on a fixed move time
    // At most 1000 - 100 = 900 can be left. Time already spent since the clock started lowers it,
    // hence bounds in place of an exact value.
    const std::int64_t left = tm.time_left(0);
    EXPECT_LE(left, 900);
    EXPECT_GT(left, 0);
}

// Of a fixed move time at most half is kept back as overhead, so a move time at or below the
// overhead still searches.
struct MoveTimeOverheadCase {
    std::string name;
    std::int32_t movetime;
    std::int64_t move_overhead;
    std::int64_t expected_overhead;
};

void PrintTo(const MoveTimeOverheadCase& c, std::ostream* os) { *os << c.name; }

class MoveTimeOverheadTest : public testing::TestWithParam<MoveTimeOverheadCase> {};

TEST_P(MoveTimeOverheadTest, KeepsAtMostHalfTheMoveTime) {
    const MoveTimeOverheadCase& c = GetParam();
    TimeManager tm;
    prepare_go(tm);
    tm.set_move_overhead(c.move_overhead);
    tm.set_movetime(c.movetime);
    tm.clock().start();
    // The overhead kept is the smaller of the setting and half the move time: 60 ms with a setting
    // of 100 keeps 30, and 1 ms keeps 0 because the half is truncated. Move times of zero or less
    // keep 0.
    EXPECT_EQ(tm.overhead(), c.expected_overhead);
    const std::int64_t left = tm.time_left(0);
    EXPECT_LE(left, c.movetime - c.expected_overhead);
    EXPECT_GE(left, c.movetime - c.expected_overhead - 1000);  // unless the test stalls 1 s
    // True just for the zero and negative move times. Zero has to fire with nothing used yet,
    // whereas a budget must first be exceeded.
    EXPECT_EQ(tm.time_up(0), c.movetime <= c.expected_overhead);
}

// clang-format off
const MoveTimeOverheadCase MoveTimeOverheadCases[] = {
    {"long_move_time_keeps_the_whole_overhead", 1000, 100, 100},
    {"overhead_of_exactly_half", 200, 100, 100},
    {"short_move_time_keeps_half", 60, 100, 30},
    {"move_time_below_the_overhead_keeps_half", 100, 1000, 50},
    {"one_millisecond_keeps_nothing", 1, 100, 0},
    {"zero_move_time_stops_at_once", 0, 100, 0},
    {"negative_move_time_stops_at_once", -50, 100, 0},
    {"no_overhead", 60, 0, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases,
                         MoveTimeOverheadTest,
                         testing::ValuesIn(MoveTimeOverheadCases),
                         CaseName());

TEST_F(ClockBudgetTest, MoveTimeAboveTheBudgetIsNotCutByIt) {
    tm.set_movetime(60000);
    tm.set_move_overhead(10000);
    // The overhead of 10000 is already above the fixture's budget of 5454, so a budget still in
    // force would answer true here.
    EXPECT_FALSE(tm.time_up(0));
}

TEST_F(ClockBudgetTest, ZeroOrNegativeMoveTimeStopsAtTheFirstCheck) {
    // Without an overhead, the move time itself must be what stops the search.
    tm.set_move_overhead(0);
    tm.set_movetime(0);
    EXPECT_TRUE(tm.time_up(0));
    tm.set_movetime(-50);
    EXPECT_TRUE(tm.time_up(0));
}

TEST_F(ClockBudgetTest, ZeroBudgetCountsAsFullyUsed) {
    tm.set_wtime(0);
    tm.set_winc(0);
    ASSERT_EQ(tm.budget(), 0);
    tm.set_move_overhead(0);
    // A zero budget has no share to divide by, so it is defined as 100 percent used.
    EXPECT_EQ(tm.percent_used(0), 100);
}

TEST_F(ClockBudgetTest, NegativeTimeStopsAtOnceButNeverTriggersTheSoftLimit) {
    tm.set_wtime(-5000);
    tm.set_winc(0);
    ASSERT_LT(tm.budget(), 0);
    EXPECT_TRUE(tm.time_up(0));
    // Only the hard limit ends such a search. The percentage must stay low, unlike for the zero
    // budget above, which reads 100.
    EXPECT_LE(tm.percent_used(0), 40);
}

TEST_F(ClockBudgetTest, ActuallyElapsedTimeIsCounted) {
    tm.set_move_overhead(0);
    tm.set_movetime(30);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_TRUE(tm.time_up(0));
    EXPECT_GE(tm.used(0), 40);
}

TEST_F(ClockBudgetTest, NoClockTimesMeansNoTimeLimit) {
    // Resets again, which drops the wtime and winc that the fixture set.
    prepare_go(tm);
    tm.set_move_overhead(1'000'000'000);
    EXPECT_FALSE(tm.time_up(0));
    EXPECT_EQ(tm.percent_used(0), 0);
    // With no clock the budget is 78,608,284,405,012,293, more than twice 2^55, so the very large
    // overhead of 10^9 does not bring it near the bound.
    EXPECT_GT(tm.time_left(0), std::int64_t(1) << 55);
}

TEST(StopwatchTest, StopAccumulatesOnceAndCountsLaps) {
    Stopwatch watch;
    EXPECT_TRUE(watch.is_stopped());
    watch.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    watch.stop();
    const double first = watch.total_ns();
    EXPECT_GE(first, 5e6);
    // A second stop without a start between must add neither time nor a lap, so the total can be
    // compared for exact equality.
    watch.stop();
    EXPECT_EQ(watch.total_ns(), first);
    EXPECT_EQ(watch.laps(), 1);
    watch.start();
    watch.stop();
    EXPECT_EQ(watch.laps(), 2);
    // The second lap may be too short to measure, so the total may stay equal.
    EXPECT_GE(watch.total_ns(), first);
    watch.reset();
    EXPECT_TRUE(watch.is_stopped());
    EXPECT_EQ(watch.total_ns(), 0.0);
    EXPECT_EQ(watch.laps(), 0);
}

TEST(StopwatchTest, ElapsedRunsFromTheLastStartEvenWhenStopped) {
    Stopwatch watch;
    watch.start();
    const std::int64_t started = watch.start_ns();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    watch.stop();
    // elapsed_ms counts from the last start and does not depend on the watch running; stop leaves
    // start_ns as it was.
    EXPECT_GE(watch.elapsed_ms(), 3);
    EXPECT_EQ(watch.start_ns(), started);
}

}  // namespace
}  // namespace korvane
