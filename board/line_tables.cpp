#include "board/line_tables.h"

namespace korvane {

namespace {

struct Step {
    int file;
    int rank;
};

constexpr Step RookSteps[4] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
constexpr Step BishopSteps[4] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

constexpr bool on_board(int file, int rank) {
    return file >= 0 && file < 8 && rank >= 0 && rank < 8;
}

// Walks one ray from `from`, recording for each square reached the squares passed on the
// way; that is `between` for every pair aligned in this direction.
void walk_ray(Square from, Step step, Bitboard& line, Bitboard (&between)[64][64]) {
    Bitboard passed = 0;
    int file = file_of(from) + step.file;
    int rank = rank_of(from) + step.rank;
    for (; on_board(file, rank); file += step.file, rank += step.rank) {
        const Square to = make_square(file, rank);
        between[from][to] = passed;
        passed |= square_bb[to];
    }
    line |= passed;
}

}  // namespace

LineTables::LineTables() : rook_lines{}, bishop_lines{}, queen_lines{}, between{} {
    for (Square s = 0; s < 64; ++s) {
        for (const Step step : RookSteps)
            walk_ray(s, step, rook_lines[s], between);
        for (const Step step : BishopSteps)
            walk_ray(s, step, bishop_lines[s], between);
        queen_lines[s] = rook_lines[s] | bishop_lines[s];
    }
    for (Square a = 0; a < 64; ++a)
        for (Square b = 0; b < 64; ++b)
            line_segment[a][b] = between[a][b] | square_bb[a] | square_bb[b];
}

}  // namespace korvane
