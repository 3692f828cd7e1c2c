// The search thread, stop requests and the node and clock limits.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/tree_search/search_test_support.h"

namespace korvane {
namespace {

using test::CaseName;
using test::SearchRig;

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* MiddleGameFen =
    "r4rk1/1bpp1p1p/p2b2p1/1p1P4/3P3q/3QB2P/PPB2PP1/R4RK1 w - - 0 1";

// Generates the list from the rig's position as it stands, so both callers use it only after the
// search has ended.
bool is_legal(SearchRig& rig, Move m) {
    const std::vector<Move> legal = rig.legal_moves();
    return std::find(legal.begin(), legal.end(), m) != legal.end();
}

// Waits, without holding any lock the search takes, until `done` holds or ten seconds pass.
template <class Condition>
bool wait_until(Condition done) {
    // A steady clock, so that a change of the system time can neither cut the wait short nor
    // stretch it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the deadline, so it runs at least once and one that already
    // holds returns without a sleep.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The front end's start_search and stop_search.
std::thread start_search(SearchRig& rig) {
    // Requested on the caller's thread before the new one exists, so that a stop_search() that
    // follows can't come ahead of the start.
    rig.status().request_start();
    // The thread holds a reference to the rig: the caller must join it before the rig goes out of
    // scope.
    return std::thread([&rig] { rig.analysis.run_search(); });
}

void stop_search(SearchRig& rig) {
    // The flags go first, so that they are already off when the stop takes effect. A search that
    // ends while pondering is left in the waiting state, not done, as the ponder test below shows.
    rig.tables.time.clear_infinite_and_ponder();
    rig.status().request_stop();
}

TEST(SearchLimitTest, NodeLimitStopsAtTheLimit) {
    SearchRig rig;
    rig.set_position(MiddleGameFen);
    rig.analysis.clear_learned();
    // Limits go in after set_position(), which resets them.
    rig.analysis.set_limits({.node_limit = 1000});
    rig.analysis.think();
    // The count must match exactly. A search of 1000 nodes never gets to the clock check at 16,384
    // nodes, so the node limit can't depend on that check.
    EXPECT_EQ(rig.status().node_count(), 1000u);
    EXPECT_TRUE(is_legal(rig, rig.status().root_best_move().move));
}

TEST(SearchLimitTest, NodeLimitIgnoresTheClock) {
    SearchRig rig;
    rig.set_position(MiddleGameFen);
    rig.analysis.clear_learned();
    rig.analysis.set_limits({.node_limit = 50'000});
    // White is to move with its time overrun. 50,000 nodes lie beyond three clock checks (16,384,
    // 32,768 and 49,152), so a search that heeded the clock would stop short of the limit.
    rig.tables.time.set_wtime(-1000);
    rig.analysis.think();
    EXPECT_EQ(rig.status().node_count(), 50'000u);
}

struct ClockCase {
    std::string name;
    std::int32_t wtime;
    std::int32_t winc;
    std::int32_t movetime;  // 0 here means not given
};

// GoogleTest finds this overload by argument type and prints the case's name in place of its raw
// bytes.
void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

class TinyClockTest : public testing::TestWithParam<ClockCase> {};

// However little time is left, the answer is the best move of a complete depth-1 search,
// never the empty move.
TEST_P(TinyClockTest, AnswersTheBestMoveOfAFullDepthOneSearch) {
    const ClockCase& c = GetParam();
    // The expected move comes from a rig of its own, so nothing it learns reaches the tables of
    // the rig under test.
    SearchRig reference;
    reference.set_position(MiddleGameFen);
    const FixedDepthResult depth_one = reference.search_cleared(1);

    SearchRig rig;
    rig.set_position(MiddleGameFen);
    rig.analysis.clear_learned();
    // The clock is set after set_position(), whose limit reset would wipe it.
    rig.tables.time.set_wtime(c.wtime);
    rig.tables.time.set_btime(c.wtime);
    rig.tables.time.set_winc(c.winc);
    // Zero skips the call, so the time manager sees no move time at all; the -10 case does pass
    // through.
    if (c.movetime != 0)
        rig.tables.time.set_movetime(c.movetime);
    rig.analysis.think();
    EXPECT_GE(rig.status().iteration_depth(), 1);
    EXPECT_EQ(rig.status().root_best_move().move, depth_one.best_move.move);
}

// The last case has a full minute on the clock, so its negative move time alone makes the time
// short.
INSTANTIATE_TEST_SUITE_P(Clocks,
                         TinyClockTest,
                         testing::Values(ClockCase{"ZeroClock", 0, 0, 0},
                                         ClockCase{"NegativeClock", -500, 0, 0},
                                         ClockCase{"OneMillisecond", 1, 0, 0},
                                         ClockCase{"NegativeClockWithIncrement", -500, 5000, 0},
                                         ClockCase{"NegativeMoveTime", 60000, 0, -10}),
                         CaseName{});

TEST(SearchLimitTest, LargeIncrementDoesNotSpendMoreThanTheClock) {
    SearchRig rig;
    rig.set_position(MiddleGameFen);
    rig.analysis.clear_learned();
    // 400 ms less the overhead of 100 leaves 300 ms to spend. The three-second bound below allows
    // for a slow machine and is still far under the uncapped budget.
    rig.tables.time.set_move_overhead(100);
    rig.tables.time.set_wtime(400);
    rig.tables.time.set_winc(60'000);  // the uncapped budget would be about 82 seconds
    const auto start = std::chrono::steady_clock::now();
    rig.analysis.think();
    const auto spent = std::chrono::steady_clock::now() - start;
    // Stopping by the clock needs a check, every 16,384 nodes: a fraction of a second.
    EXPECT_LT(spent, std::chrono::seconds(3));
    EXPECT_FALSE(rig.status().root_best_move().move.is_null());
}

struct StrengthWaitCase {
    std::string name;
    std::int32_t wtime;  // 0: not given
    std::int32_t winc;
    std::int32_t movetime;  // 0: not given
    std::int64_t nodes_time;
    int least_ms;
    int most_ms;
};

void PrintTo(const StrengthWaitCase& c, std::ostream* os) { *os << c.name; }

class StrengthWaitTest : public testing::TestWithParam<StrengthWaitCase> {};

// A strength-limited search waits out its time, but never past its own clock (less the move
// overhead), and not at all without a clock or when the clock values are node counts.
TEST_P(StrengthWaitTest, WaitsOnlyForTimeItHas) {
    const StrengthWaitCase& c = GetParam();
    SearchRig rig;
    rig.set_position(StartFen);
    // Depth 1 keeps the search itself short, so nearly all the time measured below is waiting.
    rig.analysis.set_strength({.on = true, .depth = 1});
    rig.tables.time.set_move_overhead(100);
    rig.tables.time.set_nodes_time(c.nodes_time);
    if (c.wtime != 0)
        rig.tables.time.set_wtime(c.wtime);
    rig.tables.time.set_winc(c.winc);
    if (c.movetime != 0)
        rig.tables.time.set_movetime(c.movetime);
    const auto start = std::chrono::steady_clock::now();
    rig.analysis.think();
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // For the move time case 500 - 100 = 400 ms are waited out, and the bound of 350 leaves a
    // margin. The other cases have a lower bound of 0, so only their upper bound tests anything.
    EXPECT_GE(spent.count(), c.least_ms);
    EXPECT_LE(spent.count(), c.most_ms);
    EXPECT_FALSE(rig.status().root_best_move().move.is_null());
}

INSTANTIATE_TEST_SUITE_P(
    Clocks,
    StrengthWaitTest,
    testing::Values(StrengthWaitCase{"NoClockNoWait", 0, 0, 0, 0, 0, 2000},
                    StrengthWaitCase{"MoveTimeIsWaitedOutLessTheOverhead", 0, 0, 500, 0, 350, 3000},
                    // The uncapped budget would be over two minutes.
                    StrengthWaitCase{"LargeIncrementWaitsNoLongerThanTheClock", 400, 100'000, 0, 0,
                                     0, 3000},
                    // 681,818 nodes of budget, which a wait in milliseconds must not take for time.
                    StrengthWaitCase{"NodesTimeNoWait", 10'000, 0, 0, 1000, 0, 2000}),
    CaseName{});

TEST(SearchThreadTest, StopBeforeTheThreadRunsAnswersTheFirstLegalMove) {
    SearchRig rig;
    rig.set_position(StartFen);
    rig.status().request_start();
    // Both requests are made before the thread is created, so the stop is certain to be pending
    // when run_search() begins. With start_search() the thread might already be searching.
    rig.status().request_stop();
    std::thread search([&rig] { rig.analysis.run_search(); });
    search.join();
    EXPECT_EQ(rig.status().search_state(), SearchState::done);
    // Relies on the search falling back to the first move in the order that legal_moves()
    // generates.
    EXPECT_EQ(rig.status().root_best_move().move, rig.legal_moves().front());
    EXPECT_LE(rig.status().node_count(), 2u);
}

TEST(SearchThreadTest, InfiniteSearchRunsUntilStoppedAndEndsDone) {
    SearchRig rig;
    rig.set_position(MiddleGameFen);
    rig.tables.time.set_infinite();
    std::thread search = start_search(rig);
    // Read everything the reports read while the search runs.
    int reports = 0;
    const bool deep_enough = wait_until([&] {
        const ResultSnapshot snapshot = rig.status().result_snapshot();
        // Adds up over all polls, so it stays above 0 once a snapshot has held a line, whatever
        // later snapshots hold.
        reports += int(snapshot.lines.size());
        (void)rig.status().node_count();
        (void)rig.status().selective_depth();
        (void)rig.status().root_score();
        (void)rig.status().root_best_move();
        (void)rig.status().ponder_move();
        (void)rig.status().search_clock().start_ns();
        (void)rig.tables.transposition.hashfull(rig.status().date());
        // The first lines can appear between one read and the next: wait for both.
        return reports > 0 && rig.status().iteration_depth() >= 4;
    });
    // A check that doesn't return from the test: leaving here would destroy a thread not yet
    // joined, which ends the whole program.
    EXPECT_TRUE(deep_enough);
    EXPECT_EQ(rig.status().search_state(), SearchState::searching);
    stop_search(rig);
    search.join();
    EXPECT_EQ(rig.status().search_state(), SearchState::done);
    EXPECT_TRUE(is_legal(rig, rig.status().root_best_move().move));
}

TEST(SearchThreadTest, PonderSearchThatReachesItsLimitWaits) {
    SearchRig rig;
    rig.set_position(StartFen);
    rig.analysis.set_limits({.depth_limit = 2});
    rig.tables.time.set_ponder();
    std::thread search = start_search(rig);
    // Nobody stops this search. The thread ends by itself at depth 2, so waiting is the state it
    // leaves behind and not a blocked thread.
    search.join();
    EXPECT_EQ(rig.status().search_state(), SearchState::waiting);
    EXPECT_FALSE(rig.status().root_best_move().move.is_null());
}

TEST(SearchThreadTest, SearchWakesTheMainThreadWhenItEnds) {
    SearchRig rig;
    rig.set_position(StartFen);
    rig.analysis.set_limits({.depth_limit = 3});
    // Taken before the search starts: record_state() needs this mutex, so no change made through
    // it can slip in before wait_for() releases the lock, and its wake-up can't be missed. As the
    // mutex isn't recursive, request_start() must not lock it.
    std::unique_lock<std::mutex> lock(rig.listener.command_mutex);
    std::thread search = start_search(rig);
    // New best moves signal too, so the predicate sends the thread back to waiting until the state
    // is done. After a time-out the result is the predicate's last value.
    const bool ended = rig.listener.command_signal.wait_for(lock, std::chrono::seconds(10), [&] {
        return rig.status().search_state() == SearchState::done;
    });
    // Released before the join, since a search still running after a time-out needs the mutex to
    // finish and join() would otherwise hang.
    lock.unlock();
    search.join();
    EXPECT_TRUE(ended);
}

TEST(SearchThreadTest, SettingAPositionDuringASearchIsRefused) {
    SearchRig rig;
    rig.set_position(MiddleGameFen);
    rig.tables.time.set_infinite();
    std::thread search = start_search(rig);
    ASSERT_TRUE(wait_until([&] { return rig.status().search_state() == SearchState::searching; }));
    // Stays empty when nothing is thrown, which makes the comparison at the end fail.
    std::string message;
    try {
        // Calls the analysis directly, because the rig's set_position() would first change the
        // position under the running search.
        rig.analysis.set_position(rig.position);
    } catch (const std::logic_error& e) {
        message = e.what();
    }
    stop_search(rig);
    search.join();
    // Compared only after the join, so a mismatch is reported with no search left running.
    EXPECT_EQ(message, "Analysis::set_position()  error id=" + std::to_string(rig.analysis.id()));
}

}  // namespace
}  // namespace korvane
