#pragma once

// Self-play games as the generator stores them, and the chunk files that hold them.
//
// A chunk file holds the games of a contiguous range of seeds, in seed order. Every number is
// little-endian whatever the machine, so a chunk is the same bytes on every build:
//
//   header, 24 bytes
//     "KVSP"                 magic
//     u16 version            1
//     u16 reserved           0
//     u64 first_seed         the seed of the first game
//     u32 game_count
//     u32 node_budget        nodes per move the games were played with
//   game_count games, each
//     u8  fen_length, then that many bytes of FEN: the position the game starts from
//     u16 ply_count
//     ply_count plies of 4 bytes each
//       u16 move             bits 0-5 destination, 6-11 origin, 12-14 promotion
//                            (0 none, 1 knight, 2 bishop, 3 rook, 4 queen); castling is
//                            written as the king moving onto its own rook
//       i16 score            the search's score of the move, in centipawns from the point of
//                            view of the side that played it; mate scores as the search gives
//                            them (at least MateBound in magnitude: mate in 30000 - |score|
//                            plies)
//     u8  result             from White's point of view: 0 Black won, 1 draw, 2 White won
//     u8  end                why the game ended (GameEnd)
//   trailer, 12 bytes
//     u64 check              FNV-1a (64 bits) of every byte before the trailer
//     "KEND"
//
// A file cut short or changed is refused with a message that names it, never read in part.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/chess_position.h"

namespace korvane::selfplay {

enum class GameEnd : std::uint8_t {
    checkmate = 0,
    stalemate = 1,
    repetition = 2,
    fifty_moves = 3,
    insufficient_material = 4,
    adjudicated_win = 5,
    adjudicated_draw = 6,
    ply_cap = 7,
};

const char* game_end_name(GameEnd end);

struct PlyRecord {
    std::uint16_t move = 0;
    std::int16_t score = 0;

    friend bool operator==(PlyRecord, PlyRecord) = default;
};

// 0 Black won, 1 draw, 2 White won.
enum class GameResult : std::uint8_t { black_wins = 0, draw = 1, white_wins = 2 };

struct GameRecord {
    std::string start_fen;
    std::vector<PlyRecord> plies;
    GameResult result = GameResult::draw;
    GameEnd end = GameEnd::ply_cap;

    friend bool operator==(const GameRecord&, const GameRecord&) = default;
};

struct Chunk {
    std::uint64_t first_seed = 0;
    std::uint32_t node_budget = 0;
    std::vector<GameRecord> games;
};

// A chunk file that cannot be read as a whole: missing, cut short, or not a chunk.
class ChunkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::vector<std::uint8_t> encode_chunk(const Chunk& chunk);
// Throws ChunkError naming `source` when the bytes are not one whole chunk.
Chunk decode_chunk(const std::vector<std::uint8_t>& bytes, const std::string& source);

// Writes through a temporary file renamed into place, so that a run stopped while writing
// leaves no partial chunk under the final name. Throws ChunkError when it cannot write.
void write_chunk_file(const std::string& path, const Chunk& chunk);
Chunk read_chunk_file(const std::string& path);

// The 16-bit form of a legal move of `position`, and back; decode_move gives the empty move
// when the word names no legal move of the position.
std::uint16_t encode_move(Move m);
Move decode_move(const ChessPosition& position, std::uint16_t word);

// One stored position of a game, as the replay meets it.
struct GamePosition {
    const ChessPosition& position;  // before the move is played
    int ply;                        // 0 for the start position
    Move move;                      // the move the game played
    int score;                      // the search's score, side to move's view
    double result;                  // the game's result for the side to move: 0, 0.5 or 1
};

// Replays the game on `scratch` (set to the start position first), calling visit for each
// position before its move is made. Throws ChunkError when the start position or a move
// cannot be replayed.
void replay_game(const GameRecord& game,
                 ChessPosition& scratch,
                 const std::function<void(const GamePosition&)>& visit);

double result_for(GameResult result, Side side);

}  // namespace korvane::selfplay
