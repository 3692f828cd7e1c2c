/*
 * Turns recorded self-play games into the packed positions that training and judging run on.
 * load_training_data has each file's chunk passed to add_chunk, which replays the games, asks
 * keep_position about every position and packs the kept ones with make_training_position. Each
 * file fills a TrainingData of its own, so the reading threads need no lock here, and the parts
 * are joined once reading has ended. training_position_fen goes the other way, from packed inputs
 * back to a board.
 */
#include "tools/network/training_set.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "board/bitboard.h"
#include "evaluation/material.h"
#include "tools/selfplay/chunk_files.h"
#include "tree_search/transposition_table.h"

namespace korvane::network {

namespace {

// The blank at index 0 lets the kinds 1 to 6 index their letters directly.
constexpr char PieceLetters[] = " PNBRQK";

// En passant is tested by its code too, so it counts as noisy whatever capture() holds for it.
bool is_noisy(Move m) {
    return m.capture() != no_piece || is_promotion(m.code()) || m.code() == MoveCode::en_passant;
}

}  // namespace

void LoadCounts::add(const LoadCounts& other) {
    games += other.games;
    positions += other.positions;
    opening += other.opening;
    in_check += other.in_check;
    noisy += other.noisy;
    mate += other.mate;
    beyond_cap += other.beyond_cap;
    recognised += other.recognised;
    // The defaults, all ones for first_seed and 0 for last_seed, let a part without games leave
    // both bounds alone.
    first_seed = std::min(first_seed, other.first_seed);
    last_seed = std::max(last_seed, other.last_seed);
}

// The score is narrowed to 16 bits, so it has to fit; in add_chunk the filter's score cap, 3000 by
// default, is applied first.
TrainingPosition make_training_position(const ChessPosition& position, int score, double result) {
    TrainingPosition out;
    for (Bitboard men = position.occupancy(); men != 0; men = clear_lowest(men)) {
        const Square s = lowest_square(men);
        out.white_inputs[out.input_count++] =
            std::uint16_t(input_index(white, position.piece_on(s), s));
    }
    out.side_to_move = std::uint8_t(position.side_to_move());
    // A result of 0, 0.5 or 1 is stored as 0, 1 or 2.
    out.result = std::uint8_t(std::lround(result * 2));
    out.score = std::int16_t(score);
    return out;
}

std::string training_position_fen(const TrainingPosition& position) {
    char board[64];
    std::fill(std::begin(board), std::end(board), ' ');
    for (int i = 0; i < position.input_count; ++i) {
        // An input is a half of 384, within it a kind of 64, within that a square. Input 450 lies
        // in the second half; 450 % 384 = 66 gives kind 66 / 64 + 1 = 2, a knight, and 450 % 64 =
        // 2 its square, so a black knight stands on c1.
        const int input = position.white_inputs[std::size_t(i)];
        const char letter = PieceLetters[(input % 384) / 64 + 1];
        // White's view puts White's own men in the first half.
        board[input % 64] = input < 384 ? letter : char(letter - 'A' + 'a');
    }
    std::string fen;
    // FEN starts at the eighth rank. A run of empty squares is written when a man ends it or the
    // rank does: a lone black king on the e-file gives 4k3.
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = board[make_square(file, rank)];
            if (c == ' ') {
                ++empty;
                continue;
            }
            if (empty > 0)
                fen += char('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty > 0)
            fen += char('0' + empty);
        if (rank > 0)
            fen += '/';
    }
    fen += position.side_to_move == white ? " w - - 0 1" : " b - - 0 1";
    return fen;
}

// Only the first filter that matches is counted, so the drop counts and the kept positions add up
// to counts.positions. A score exactly at the cap is kept: 3000 passes the default, 3001 does not.
bool keep_position(const selfplay::GamePosition& p,
                   const PositionFilter& filter,
                   LoadCounts& counts) {
    ++counts.positions;
    std::uint64_t* dropped = nullptr;
    if (p.ply < filter.min_ply)
        dropped = &counts.opening;
    else if (p.position.in_check())
        dropped = &counts.in_check;
    else if (is_noisy(p.move))
        dropped = &counts.noisy;
    else if (std::abs(p.score) >= MateBound)
        dropped = &counts.mate;
    else if (std::abs(p.score) > filter.score_cap)
        dropped = &counts.beyond_cap;
    else if (filter.skip_recognised
             && endgame_kind(p.position.material.signature) != EndgameKind::none)
        dropped = &counts.recognised;
    if (dropped != nullptr)
        ++*dropped;
    return dropped == nullptr;
}

void add_chunk(const selfplay::Chunk& chunk,
               const PositionFilter& filter,
               int held_out_every,
               ChessPosition& scratch,
               TrainingData& data) {
    for (std::size_t g = 0; g < chunk.games.size(); ++g) {
        // A game's seed follows from its place in the chunk: with first_seed 95, game 5 has seed
        // 100 and is held out when held_out_every is 10. That period must not be 0, as it is a
        // divisor.
        const std::uint64_t seed = chunk.first_seed + g;
        std::vector<TrainingPosition>& target =
            seed % std::uint64_t(held_out_every) == 0 ? data.held_out : data.training;
        ++data.counts.games;
        data.counts.first_seed = std::min(data.counts.first_seed, seed);
        data.counts.last_seed = std::max(data.counts.last_seed, seed);
        // Each kept position is packed inside the callback, because the scratch board changes as
        // the replay goes on.
        selfplay::replay_game(chunk.games[g], scratch, [&](const selfplay::GamePosition& p) {
            if (keep_position(p, filter, data.counts))
                target.push_back(make_training_position(p.position, p.score, p.result));
        });
    }
}

// Directory iteration has no fixed order, so each directory's files are sorted. The order matters
// beyond tidiness: epoch_order shuffles indices, and the same index must mean the same position
// when a run resumes.
std::vector<std::string> chunk_files(const std::vector<std::string>& directories) {
    std::vector<std::string> files;
    for (const std::string& directory : directories) {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name.rfind("games_", 0) == 0
                && entry.path().extension() == ".kvg")
                found.push_back(entry.path().string());
        }
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

TrainingData load_training_data(const std::vector<std::string>& files,
                                const PositionFilter& filter,
                                int held_out_every,
                                int threads,
                                const std::function<void(double)>& progress) {
    // Sized before the threads start, so the vector never moves while they write to their own
    // elements.
    std::vector<TrainingData> per_file(files.size());
    selfplay::read_chunk_files<ChessPosition>(
        files, threads,
        [&](std::size_t i, const selfplay::Chunk& chunk, ChessPosition& scratch) {
            add_chunk(chunk, filter, held_out_every, scratch, per_file[i]);
        },
        progress);
    TrainingData all;
    std::size_t training = 0;
    std::size_t held_out = 0;
    // Summing the sizes first lets each joined vector be allocated once.
    for (const TrainingData& part : per_file) {
        training += part.training.size();
        held_out += part.held_out.size();
    }
    all.training.reserve(training);
    all.held_out.reserve(held_out);
    for (TrainingData& part : per_file) {
        all.training.insert(all.training.end(), part.training.begin(), part.training.end());
        all.held_out.insert(all.held_out.end(), part.held_out.begin(), part.held_out.end());
        all.counts.add(part.counts);
        // Drops each part as soon as it is copied, so that the memory held twice shrinks as the
        // join goes on.
        part = TrainingData{};
    }
    if (progress)
        progress(1);
    return all;
}

}  // namespace korvane::network
