/*
 * Builds single lines of play and maintains the ranked list of them that two threads share. A line
 * grows from the leaf up: a node puts its move in front of its child's line, and a finished line
 * is then copied by value into the list. Each public list method takes the lock once, and the
 * private helpers assume it is already held, since the mutex is not recursive. Insertion appends,
 * sorts and then cuts, so the list may briefly hold one line more than wanted.
 */
#include "tree_search/principal_variation.h"

#include <algorithm>
#include <stdexcept>

namespace korvane {

namespace {

constexpr const char* OutOfRangeMessage = "PrincipalVariation::operator[]() parameter out of range";

// Deeper lines first; within a depth, higher scores first.
bool ranks_before(const PrincipalVariation& a, const PrincipalVariation& b) {
    if (a.depth != b.depth)
        return a.depth > b.depth;
    return a.score > b.score;
}

}  // namespace

MoveEntry& PrincipalVariation::operator[](int i) {
    const int n = length();
    if (i < 0 || i > n || i >= MaxLength)
        throw std::logic_error(OutOfRangeMessage);
    // The length grows before the caller assigns the slot, which until then may hold a move left
    // from an earlier, longer line, because clearing resets only the length.
    if (i == n)
        line_length.store(n + 1, std::memory_order_relaxed);
    return moves[std::size_t(i)];
}

const MoveEntry& PrincipalVariation::operator[](int i) const {
    if (i < 0 || i >= length())
        throw std::logic_error(OutOfRangeMessage);
    return moves[std::size_t(i)];
}

// The child must be a different line, as the copy shifts its moves up by one slot. A full child of
// 102 moves loses its last one: 101 are kept behind m. The caller sets score and depth afterwards.
void PrincipalVariation::extend(MoveEntry m, const PrincipalVariation& child) {
    const int child_length = std::min(child.length(), MaxLength - 1);
    moves[0] = m;
    std::copy_n(child.moves.begin(), child_length, moves.begin() + 1);
    line_length.store(child_length + 1, std::memory_order_relaxed);
    score = 0;
    depth = 0;
}

void PrincipalVariation::set_single(MoveEntry m) {
    moves[0] = m;
    line_length.store(1, std::memory_order_relaxed);
    score = 0;
    depth = 0;
}

void PrincipalVariation::copy_from(const PrincipalVariation& other) {
    const int n = other.length();
    line_length.store(n);
    score = other.score;
    depth = other.depth;
    std::copy_n(other.moves.begin(), n, moves.begin());
    // The count belongs to this record and is not taken from the source, so swapping two lines in
    // a sort raises it in both.
    ++change_count;
}

void ResultList::set_multipv(int lines_wanted) {
    const std::lock_guard<std::mutex> guard(lock);
    // Lowering the number leaves the lines already held in place until the next insertion cuts
    // them.
    wanted = std::clamp(lines_wanted, 1, MaxLines);
}

int ResultList::multipv() const {
    const std::lock_guard<std::mutex> guard(lock);
    return wanted;
}

void ResultList::clear_lines() {
    const std::lock_guard<std::mutex> guard(lock);
    count = 0;
}

void ResultList::insert_line(const PrincipalVariation& line) {
    const std::lock_guard<std::mutex> guard(lock);
    insert_locked(line);
}

// An iteration that failed low or was stopped before its first move found no line. Emptying
// the list then would lose the last line found, which names the move the search answers,
// and the final report would print nothing for it: the list keeps it instead.
void ResultList::replace_with(const PrincipalVariation& line) {
    const std::lock_guard<std::mutex> guard(lock);
    if (line.empty())
        return;
    count = 0;
    insert_locked(line);
}

void ResultList::insert_locked(const PrincipalVariation& line) {
    if (line.empty())
        return;
    const Move first = line[0].move;
    for (int i = 0; i < count; ++i) {
        if (lines[std::size_t(i)][0].move == first) {
            // The last line fills the gap, which breaks the order until the sort below. The old
            // line goes even if it was deeper or scored higher than the new one.
            lines[std::size_t(i)] = lines[std::size_t(count - 1)];
            --count;
            break;
        }
    }
    lines[std::size_t(count)] = line;
    ++count;
    sort_by_depth_then_score();
    // With one line wanted, a new line that ties the old in depth and score sorts behind it and is
    // dropped here, yet still counts as an update.
    count = std::min(count, wanted);
    ++update_count;
}

// Insertion sort: stable, so lines of equal rank keep their order and every run orders the
// same lines the same way; the list never holds more than 51 lines.
void ResultList::sort_by_depth_then_score() {
    for (int i = 1; i < count; ++i) {
        for (int j = i; j > 0 && ranks_before(lines[std::size_t(j)], lines[std::size_t(j - 1)]);
             --j)
            std::swap(lines[std::size_t(j)], lines[std::size_t(j - 1)]);
    }
}

bool ResultList::first_line(PrincipalVariation& out) const {
    const std::lock_guard<std::mutex> guard(lock);
    if (count == 0)
        return false;
    out = lines[0];
    return true;
}

MoveEntry ResultList::choose_weaker_line(int margin, std::uint32_t r) {
    const std::lock_guard<std::mutex> guard(lock);
    if (count == 0)
        return MoveEntry{};
    // Depth is ignored here, unlike in the insertion order.
    for (int i = 1; i < count; ++i) {
        for (int j = i; j > 0 && lines[std::size_t(j)].score > lines[std::size_t(j - 1)].score; --j)
            std::swap(lines[std::size_t(j)], lines[std::size_t(j - 1)]);
    }
    // For scores 40, 25 and -10 with margin 30 the threshold is 10, so two lines qualify; r = 7
    // gives 7 mod 2 = 1, and the line scoring 25 moves to the front.
    const std::int64_t threshold = std::int64_t(lines[0].score) - margin;
    int within = 1;
    for (int i = 0; i < count; ++i) {
        if (lines[std::size_t(i)].score >= threshold)
            within = i + 1;
    }
    const int chosen = int(r % std::uint32_t(within));
    if (chosen != 0)
        std::swap(lines[0], lines[std::size_t(chosen)]);
    return lines[0].empty() ? MoveEntry{} : lines[0][0];
}

ResultSnapshot ResultList::snapshot() const {
    const std::lock_guard<std::mutex> guard(lock);
    ResultSnapshot copy;
    copy.multipv = wanted;
    copy.updates = update_count;
    copy.lines.assign(lines.begin(), lines.begin() + count);
    return copy;
}

int ResultList::size() const {
    const std::lock_guard<std::mutex> guard(lock);
    return count;
}

int ResultList::updates() const {
    const std::lock_guard<std::mutex> guard(lock);
    return update_count;
}

}  // namespace korvane
