#pragma once

// Lines of play the search found, and the list of best lines (MultiPV) that the main thread
// copies to report them.
//
// A PrincipalVariation is one line: the moves, the score the line earned and the iteration
// depth that produced it. The search keeps one per ply and builds the line of a node from the
// line of its best child. The result list holds the current iteration's best lines, best
// first; the search thread changes it and the main thread copies it, always under the list's
// own lock, so the main thread never sees a half-written line. The list's storage is fixed at
// construction: inserting a line during a search never allocates.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "board/types.h"

namespace korvane {

class PrincipalVariation {
public:
    // The longest line: one move per main-search ply, plies 0 to 101.
    static constexpr int MaxLength = 102;

    std::int32_t score = 0;  // centipawns, from the side to move at the line's first ply
    std::int32_t depth = 0;  // iteration depth that produced the line

    PrincipalVariation() = default;
    PrincipalVariation(const PrincipalVariation& other) { copy_from(other); }
    PrincipalVariation& operator=(const PrincipalVariation& other) {
        if (this != &other)
            copy_from(other);
        return *this;
    }

    int length() const { return line_length.load(std::memory_order_relaxed); }
    bool empty() const { return length() == 0; }
    void clear() { line_length.store(0, std::memory_order_relaxed); }
    // How many times a line has been copied into this record.
    std::uint32_t changes() const { return change_count; }

    // Index `length()` appends a slot; any index beyond that, or beyond MaxLength, throws
    // std::logic_error: only corrupted data asks for it.
    MoveEntry& operator[](int i);
    const MoveEntry& operator[](int i) const;

    // The line becomes m followed by the child's line (cut at MaxLength), with score and
    // depth 0.
    void extend(MoveEntry m, const PrincipalVariation& child);
    // A line of the single move m.
    void set_single(MoveEntry m);

private:
    std::atomic<std::int32_t> line_length{0};
    std::array<MoveEntry, MaxLength> moves{};
    std::uint32_t change_count = 0;

    void copy_from(const PrincipalVariation& other);
};

// What the main thread copies out of the result list.
struct ResultSnapshot {
    int multipv = 1;
    int updates = 0;
    std::vector<PrincipalVariation> lines;
};

class ResultList {
public:
    static constexpr int MaxLines = 50;

    ResultList() = default;
    ResultList(const ResultList&) = delete;
    ResultList& operator=(const ResultList&) = delete;

    // Lines wanted, kept within 1 .. MaxLines.
    void set_multipv(int lines);
    int multipv() const;

    void clear_lines();
    // Adds a line: an empty line is ignored; a line with the same first move replaces the
    // old one. The lines are kept deeper first, then higher score first, and cut to multipv.
    void insert_line(const PrincipalVariation& line);
    // The list becomes this one line (one update), as when an endgame table answers; an
    // empty line leaves the list as it is.
    void replace_with(const PrincipalVariation& line);
    // Copies the first line into `out` and answers true, or answers false when there is none.
    bool first_line(PrincipalVariation& out) const;
    // Sorts by score, best first, and swaps line (r mod n) to the front, where n counts the
    // lines within `margin` of the best score. Answers the chosen line's first move, or the
    // empty entry when the list is empty.
    MoveEntry choose_weaker_line(int margin, std::uint32_t r);

    ResultSnapshot snapshot() const;
    int size() const;
    int updates() const;

private:
    mutable std::mutex lock;
    int wanted = 1;
    int update_count = 0;
    int count = 0;
    // One slot beyond MaxLines: a line is appended before the list is cut back.
    std::array<PrincipalVariation, MaxLines + 1> lines;

    void insert_locked(const PrincipalVariation& line);
    void sort_by_depth_then_score();
};

}  // namespace korvane
