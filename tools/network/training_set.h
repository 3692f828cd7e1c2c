#pragma once

// The positions the network trainer learns from, decoded once from the self-play games into
// a compact form: a kept position costs 70 bytes, so tens of millions fit in memory and an
// epoch never replays a game.
//
// A position keeps its active inputs as White sees them (network/features.h); Black's view
// of the same men is derived on the fly by black_view, which is cheaper than storing it.
// The games of every tenth seed are held out whole, so no game has positions on both sides.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/chess_position.h"
#include "network/features.h"
#include "tools/selfplay/game_record.h"

namespace korvane::network {

struct TrainingPosition {
    std::array<std::uint16_t, MaxActiveInputs> white_inputs{};
    std::uint8_t input_count = 0;
    std::uint8_t side_to_move = white;
    // The game's result for the side to move: 0 lost, 1 drawn, 2 won.
    std::uint8_t result = 1;
    std::uint8_t unused = 0;
    // The search's score, centipawns, from the side to move's point of view.
    std::int16_t score = 0;
};
static_assert(sizeof(TrainingPosition) == 70);

// The input Black's view gives the man that White's view calls `white_input`: the same kind
// on the other half (own men become the other side's) on the square mirrored top to bottom.
// The square is the low six bits of an input, and s ^ 56 flips only bits 3-5.
constexpr int black_view(int white_input) {
    const int swapped = white_input < 384 ? white_input + 384 : white_input - 384;
    return swapped ^ 56;
}

TrainingPosition make_training_position(const ChessPosition& position, int score, double result);

// The position's men and side to move as FEN, without castling or en-passant rights (the
// network does not see them), for the check file of an exported network.
std::string training_position_fen(const TrainingPosition& position);

struct PositionFilter {
    // Plies of the recorded game to skip. The record starts after the 8 or 9 random opening
    // plies, which therefore never reach the trainer; the first searched moves after such an
    // opening still often repair it, so they are skipped too.
    int min_ply = 8;
    // Scores beyond this many centipawns say only that the game is won: at K = 0.006025 the
    // label's sigmoid of them is within 10^-7 of 0 or 1.
    int score_cap = 3000;
    // Endings an engine recogniser decides (evaluation/material.h) never reach the network.
    bool skip_recognised = true;
};

// How many positions each filter dropped, in the order the filters are tried.
struct LoadCounts {
    std::uint64_t games = 0;
    std::uint64_t positions = 0;
    std::uint64_t opening = 0;
    std::uint64_t in_check = 0;
    std::uint64_t noisy = 0;
    std::uint64_t mate = 0;
    std::uint64_t beyond_cap = 0;
    std::uint64_t recognised = 0;
    std::uint64_t first_seed = ~std::uint64_t(0);
    std::uint64_t last_seed = 0;

    void add(const LoadCounts& other);
};

struct TrainingData {
    std::vector<TrainingPosition> training;
    std::vector<TrainingPosition> held_out;
    LoadCounts counts;
};

// Whether the position is kept; counts the reason when it is not.
bool keep_position(const selfplay::GamePosition& p,
                   const PositionFilter& filter,
                   LoadCounts& counts);

// Adds the kept positions of every game of the chunk; a game whose seed is a multiple of
// held_out_every goes to the held-out set.
void add_chunk(const selfplay::Chunk& chunk,
               const PositionFilter& filter,
               int held_out_every,
               ChessPosition& scratch,
               TrainingData& data);

// The chunk files of the directories: their games_*.kvg files in name order. The generator
// writes a chunk under a temporary name and renames it whole, so files still being written
// are never among them.
std::vector<std::string> chunk_files(const std::vector<std::string>& directories);

// Reads the files on `threads` threads, each chunk into a part of its own; the parts are
// joined in file order, so the data do not depend on the thread count. Throws
// selfplay::ChunkError naming the file when one cannot be read whole. `progress` hears the
// share of files done.
TrainingData load_training_data(const std::vector<std::string>& files,
                                const PositionFilter& filter,
                                int held_out_every,
                                int threads,
                                const std::function<void(double)>& progress = {});

}  // namespace korvane::network
