// Iterative deepening with aspiration windows, the root search with its MultiPV lines and
// endgame tables, and the strength limit.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "board/make_move.h"
#include "tree_search/analysis.h"
#include "tree_search/aspiration_window.h"
#include "tree_search/root_endgame.h"

namespace korvane {

namespace {

// The strength-limited wait re-reads the clock at least this often.
constexpr std::int64_t StrengthWaitSliceMs = 50;

}  // namespace

void Analysis::think(bool with_helpers) {
    prepare_search();
    const bool parallel = with_helpers && helpers.size() > 0 && style == &main_thread.modern;
    endgame_tried = parallel;
    if (parallel && answer_from_endgame_table()) {
        take_best_line();
    } else if (parallel) {
        helpers.start(board, search_limits, status);
        deepen();
        helpers.stop_and_wait();
        adopt_helper_result();
    } else {
        deepen();
    }

    // A search stopped before any root move was searched still answers a legal move, and
    // one stopped before its first line still reports one.
    if (status.root_best_move().move.is_null())
        status.set_root_best_move(first_legal_move());
    if (status.results.size() == 0)
        report_unfinished_answer();

    if (strength_limit.on) {
        choose_weaker_line(strength_limit.noise);
        wait_for_strength_limit();
    }
    listener.new_best_move();
    status.watch.stop();
}

// Deepen one ply at a time; each iteration orders the next through the table and the
// histories, and leaves a complete answer should time run out during the next.
void Analysis::deepen() {
    int alpha = -InfiniteScore;
    int beta = InfiniteScore;
    while (deepening_goes_on()) {
        const int depth = status.iteration_depth() + 1;
        status.set_iteration_depth(depth);
        if (strength_limit.on)
            transposition.clear();
        worker().return_to_root();
        const int v = root_search(depth, alpha, beta);
        take_best_line();

        if (!status.is_stopped() && multipv() == 1) {
            const AspirationStep next = next_aspiration_window(alpha, beta, v);
            alpha = next.alpha;
            beta = next.beta;
            if (next.repeat_depth) {
                status.set_iteration_depth(depth - 1);
                continue;
            }
        }
        if (status.is_stopped())
            break;
        finish_iteration_count();
        // A style may start no iteration it is unlikely to finish.
        if (iteration_share_spent()) {
            status.stop_now();
            break;
        }
        if (std::int64_t(status.node_count()) >= search_limits.soft_node_limit) {
            status.stop_now();
            break;
        }
        // The clock is otherwise read only every 16,384 nodes; between iterations it costs
        // nothing and keeps a spent budget from starting another iteration.
        if (search_limits.node_limit == SearchLimits::NoNodeLimit
            && time.time_up(std::int64_t(status.node_count()))) {
            status.stop_now();
            break;
        }
    }
}

// A helper that completed a deeper iteration, or the same one with a higher score, has the
// better move: it saw more of the tree. With several lines the lines are this thread's own,
// and the first stays the best of them.
void Analysis::adopt_helper_result() {
    if (multipv() != 1)
        return;
    const HelperResult helper = helpers.best_result();
    if (helper.depth == 0)
        return;
    PrincipalVariation& own = further_line;
    const bool has_own = status.results.first_line(own) && !own.empty();
    if (has_own
        && (helper.depth < own.depth || (helper.depth == own.depth && helper.score <= own.score)))
        return;
    status.results.replace_with(*helper.line);
    status.set_root_score(helper.score);
    take_best_line();
}

void Analysis::prepare_search() {
    style = &chosen_style();
    time.clock().start();
    status.begin_search();
    worker().begin_search(style->policy());
    time.set_plan(style->policy().clock_plan);
    // Classic's tables age at every search, in either style, as when it searched alone.
    main_thread.classic.age_tables();
    style->begin_search();
}

// The strength limit always searches Classic.
NodeSearch& Analysis::chosen_style() {
    if (search_limits.style == SearchStyle::modern && !strength_limit.on)
        return main_thread.modern;
    return main_thread.classic;
}

bool Analysis::iteration_share_spent() const {
    const int share = style->policy().iteration_stop_percent;
    return share != StylePolicy::NeverStops
           && time.percent_used(std::int64_t(status.node_count())) > share;
}

bool Analysis::deepening_goes_on() const {
    const int completed = status.iteration_depth();
    if (completed >= SearchLimits::MaxDepth || completed >= search_limits.depth_limit)
        return false;
    // A mate within the depth searched cannot be improved by searching deeper, unless the
    // style prunes near mates.
    const int mate_horizon = completed / style->policy().mate_horizon_divisor;
    if (std::abs(status.root_score()) >= MateScore - mate_horizon)
        return false;
    return !strength_limit.on || completed <= strength_limit.depth;
}

// The best line of the iteration names the move to play and the reply to ponder on.
void Analysis::take_best_line() {
    PrincipalVariation& best = further_line;
    if (!status.results.first_line(best) || best.empty())
        return;
    status.set_root_best_move(best[0]);
    status.set_ponder_move(best.length() >= 2 ? best[1] : MoveEntry{});
}

// Called once per completed iteration: from now on the clock may stop the search, since it
// has a searched move to answer.
void Analysis::finish_iteration_count() {
    worker().enable_time_checks();
    status.finish_iteration();
}

int Analysis::root_search(int depth, int alpha, int beta) {
    worker().count_node();
    if (depth >= 2 && !endgame_tried && answer_from_endgame_table())
        return 0;
    const int v = style->search_node(depth, alpha, beta, true);
    status.results.replace_with(worker().pv_line(0));
    if (status.results.multipv() > 1)
        search_further_lines(depth);
    return v;
}

// The second and further lines: each remaining root move is searched with the full window,
// and the best of them becomes the next line. They never change the root best move.
void Analysis::search_further_lines(int depth) {
    MoveList& rest = further_moves;
    generate_legal_moves(generator, board, rest);
    if (!search_limits.search_moves.empty())
        restrict_to(rest, search_limits.search_moves);
    remove_move(rest, status.root_best_move().move);
    const int wanted = status.results.multipv();
    for (int line = 2; line <= wanted && rest.count > 0; ++line) {
        PrincipalVariation& candidate = further_line;
        candidate.clear();
        int best = -InfiniteScore;
        for (int i = 0; i < rest.count; ++i) {
            const MoveEntry e = rest.entries[i];
            worker().make_child(e);
            const int s = -style->search_node(depth - 1, -InfiniteScore, -best, true);
            worker().unmake_child();
            // An interrupted line is not used.
            if (status.is_stopped())
                return;
            if (s > best) {
                best = s;
                candidate.extend(e, worker().pv_line(1));
                candidate.score = best;
                candidate.depth = depth;
            }
        }
        if (candidate.empty())
            return;
        insert_line(candidate);
        remove_move(rest, candidate[0].move);
    }
}

void Analysis::remove_move(MoveList& list, Move m) {
    int kept = 0;
    for (int i = 0; i < list.count; ++i) {
        if (!(list.entries[i].move == m))
            list.entries[kept++] = list.entries[i];
    }
    list.count = kept;
}

// The move to play as a line of its own, scored by the root's static evaluation for want of
// a searched score (nothing when there is no legal move).
void Analysis::report_unfinished_answer() {
    const MoveEntry answer = status.root_best_move();
    if (answer.move.is_null())
        return;
    PrincipalVariation& line = further_line;
    line.set_single(answer);
    line.score = board.in_check() ? 0 : worker().evaluate();
    status.results.replace_with(line);
}

MoveEntry Analysis::first_legal_move() {
    MoveList& legal = further_moves;
    generate_legal_moves(generator, board, legal);
    if (!search_limits.search_moves.empty())
        restrict_to(legal, search_limits.search_moves);
    return legal.count > 0 ? legal.entries[0] : MoveEntry{};
}

void Analysis::choose_weaker_line(int margin) {
    std::random_device source;
    const MoveEntry chosen = status.results.choose_weaker_line(margin, std::uint32_t(source()));
    if (chosen.move.is_null())
        return;
    status.set_root_best_move(chosen);
    status.set_ponder_move(MoveEntry{});
}

// A strength-limited engine answers no faster than its clock allows, so that it does not
// give away its weakness by the speed of its moves. Without a clock there is nothing to wait
// for; with one, the budget already keeps MoveOverhead in hand. With NodesTime the clock
// values are node counts, which no wait in milliseconds can honour.
void Analysis::wait_for_strength_limit() {
    const TimeManager::Limits& limits = time.limits();
    const std::int64_t own_time = limits.white_to_move ? limits.wtime : limits.btime;
    if ((own_time == TimeManager::Unset && limits.movetime == TimeManager::Unset)
        || limits.nodes_time != 0)
        return;
    for (;;) {
        const std::int64_t left = time.time_left(0);
        if (left <= 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, StrengthWaitSliceMs)));
    }
}

// Answers the root from a complete table: the table's move, its score as the root score,
// and a stop. Answers false, and the root is searched, when there is no table, it is not
// complete in the time allowed, or it gives no move.
bool Analysis::answer_from_endgame_table() {
    const std::optional<RootEndgameAnswer> answer =
        root_tables.answer(board, [this] { return status.is_stopped(); });
    if (!answer)
        return false;
    status.set_root_score(answer->score);
    PrincipalVariation& line = worker().pv_line(0);
    line.set_single(answer->move);
    line.score = answer->score;
    status.results.replace_with(line);
    // The infinite and ponder flags stay: such a search ends waiting, and its "bestmove" is
    // held for "stop" or "ponderhit" (a GUI discards a bestmove that comes while it ponders).
    status.stop_now();
    listener.new_best_move();
    return true;
}

}  // namespace korvane
