// Retrograde generation of an Egt4Pieces table.
//
// After the initial pass has marked every checkmate, step a takes each position decided at
// distance a and walks back one move:
// - if the side to move there loses, every predecessor (the winner to move) wins at a + 1;
// - if the side to move wins, a predecessor (the loser to move) loses at a + 1 when each of
//   its moves is illegal or reaches a position the winner has already won.
// Wins with the winner to move have odd distances and losses even ones, so one step only
// ever writes entries that the same step never reads as decided: the order in which a step
// visits positions does not matter, and neither do pauses between portions.
//
// Each index stands for up to eight mirror images. Walking back from the one stored
// placement reaches the predecessors of all of them, except that a predecessor whose
// normalised white king lands on the a1-h8 diagonal has a second index (its reflection),
// which is written alongside.

#include <algorithm>
#include <stdexcept>

#include "endgame/egt4_index.h"
#include "endgame/egt4_pieces.h"

namespace korvane {

namespace {

// Knights to queens of either colour; code 0 stands for no piece at all.
bool is_supported_piece(Piece code) {
    return code == no_piece || (code >= white_knight && code <= white_queen)
           || (code >= black_knight && code <= black_queen);
}

bool is_decided(std::uint8_t value) { return value < Egt4Pieces::DrawEntry; }

bool is_won_by(Side winner, std::uint8_t value) {
    return winner == white ? value < Egt4Pieces::BlackWinBase
                           : value >= Egt4Pieces::BlackWinBase && is_decided(value);
}

}  // namespace

bool Egt4Pieces::advance() {
    if (is_ready())
        return true;
    const auto started = std::chrono::steady_clock::now();
    if (progress_steps < 0) {
        require_storage();
        progress_steps = 0;
        initialised = false;
        pass_cursor = 0;
    }
    const std::uint32_t end = std::min(len, pass_cursor + PortionEntries);
    bool ready = false;
    if (!initialised) {
        run_initial_portion(end);
        if (pass_cursor == len) {
            initialised = true;
            pass_cursor = 0;
        }
    } else {
        run_step_portion(end);
        if (pass_cursor == len) {
            finish_pass();
            ready = progress_steps >= step_limit;
        }
    }
    add_build_time(std::chrono::steady_clock::now() - started);
    return ready;
}

void Egt4Pieces::create_next() {
    if (!is_initialised())
        throw std::logic_error("Egt4Pieces::create_next()   egt not initialised");
    run_step_portion(len);
    finish_pass();
}

void Egt4Pieces::set_step_limit(int steps) {
    if (is_started() || steps < 1 || steps > MaxStepLimit)
        throw std::logic_error("Egt4Pieces::set_step_limit   not possible now");
    step_limit = steps;
}

double Egt4Pieces::build_seconds() const {
    const std::lock_guard<std::mutex> guard(statistics_lock);
    return std::chrono::duration<double>(build_time).count();
}

void Egt4Pieces::add_build_time(std::chrono::steady_clock::duration spent) {
    const std::lock_guard<std::mutex> guard(statistics_lock);
    build_time += spent;
}

void Egt4Pieces::require_storage() {
    if (data == nullptr)
        allocate_storage();
}

void Egt4Pieces::run_initial_portion(std::uint32_t end) {
    for (; pass_cursor < end; ++pass_cursor)
        set_initial_eval(pass_cursor);
}

void Egt4Pieces::run_step_portion(std::uint32_t end) {
    const int distance = progress_steps;
    for (; pass_cursor < end; ++pass_cursor) {
        const std::uint8_t value = data[pass_cursor];
        if (!is_decided(value) || (value & 127) != distance)
            continue;
        set_from_index(pass_cursor);
        const bool mover_loses = side == white ? value >= BlackWinBase : value < BlackWinBase;
        if (mover_loses)
            retract_winner_moves(std::uint8_t(value + 1));
        else
            retract_loser_moves(std::uint8_t(value + 1));
    }
}

// The last step leaves the rest undecided for good: those positions are draws (or wins too
// long for the step limit, which count as draws).
void Egt4Pieces::finish_pass() {
    pass_cursor = 0;
    ++progress_steps;
    if (progress_steps >= step_limit)
        draw_undecided();
}

void Egt4Pieces::draw_undecided() { std::replace(data, data + len, UnknownEntry, DrawEntry); }

void Egt4Pieces::set_initial_eval(std::uint32_t index) {
    data[index] = UnknownEntry;
    const Square white_king = egt4::TriangleSquares[(index >> 19) % 10];
    const Square black_king = Square(index >> 13 & 63);
    const Square p1 = Square(index >> 7 & 63);
    const Square p2 = Square(index >> 1 & 63);
    if (white_king == black_king || white_king == p1 || white_king == p2
        || (p1 == p2 && p1 != black_king)) {
        data[index] = IllegalEntry;
        return;
    }
    set_from_index(index);
    if (!is_legal_position()) {
        data[index] = IllegalEntry;
        return;
    }
    if (squares[piece1_man] != NoSquare && !is_supported_piece(piece_codes[0]))
        throw std::logic_error("Egt4Pieces::set_initial_eval(unsigned key)  unknown piece1");
    if (squares[piece2_man] != NoSquare && !is_supported_piece(piece_codes[1]))
        throw std::logic_error("Egt4Pieces::set_initial_eval(unsigned key)  unknown piece2");
    if (!attacks_king_of(side))
        return;
    ManMove moves[MaxManMoves];
    const int count = collect_moves(moves);
    for (int i = 0; i < count; ++i) {
        apply(moves[i]);
        const bool legal = is_legal_position();
        retract(moves[i]);
        if (legal)
            return;
    }
    data[index] = side == white ? BlackWinBase : 0;
}

// The side to move loses here: the winner, who moved last, wins one ply further back.
void Egt4Pieces::retract_winner_moves(std::uint8_t value) {
    ManMove unmoves[MaxManMoves];
    const int count = collect_unmoves(unmoves);
    for (int i = 0; i < count; ++i) {
        retract(unmoves[i]);
        mark_predecessor(value);
        apply(unmoves[i]);
    }
}

// The side to move wins here: a predecessor with the loser to move is lost once none of
// its moves escapes.
void Egt4Pieces::retract_loser_moves(std::uint8_t value) {
    const Side winner = side;
    ManMove unmoves[MaxManMoves];
    const int count = collect_unmoves(unmoves);
    for (int i = 0; i < count; ++i) {
        retract(unmoves[i]);
        const std::uint32_t at = index();
        const std::uint32_t twin = diagonal_twin(at);
        const bool open = data[at] == UnknownEntry || data[twin] == UnknownEntry;
        if (open && every_move_loses(winner))
            mark_predecessor(value);
        apply(unmoves[i]);
    }
}

bool Egt4Pieces::every_move_loses(Side winner) {
    ManMove moves[MaxManMoves];
    const int count = collect_moves(moves);
    for (int i = 0; i < count; ++i) {
        apply(moves[i]);
        const std::uint8_t next = data[index()];
        retract(moves[i]);
        if (next == UnknownEntry)
            return false;
        if (next == DrawEntry)
            throw std::logic_error("Egt4Pieces::create_next()   unexpected draw");
        if (next != IllegalEntry && !is_won_by(winner, next))
            return false;
    }
    return true;
}

void Egt4Pieces::mark_predecessor(std::uint8_t value) {
    const std::uint32_t at = index();
    if (data[at] == UnknownEntry)
        data[at] = value;
    const std::uint32_t twin = diagonal_twin(at);
    if (data[twin] == UnknownEntry)
        data[twin] = value;
}

}  // namespace korvane
