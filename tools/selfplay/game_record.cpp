/*
 * Turns a Chunk into bytes and back, and stored games back into positions. encode_chunk sets the
 * order of the fields, which decode_chunk and read_game follow step by step, so a change to one
 * side needs the same change on the other. A move is stored as a 16-bit word that means something
 * only in its position. replay_game therefore walks a game from its start, has decode_move find
 * each word among the legal moves, shows the position to the visitor and only then makes the move.
 */
#include "tools/selfplay/game_record.h"

#include "board/make_move.h"
#include "board/move_generation.h"
#include "board/move_text.h"
#include "tools/byte_stream.h"

namespace korvane::selfplay {

namespace {

constexpr char Magic[4] = {'K', 'V', 'S', 'P'};
constexpr char EndMagic[4] = {'K', 'E', 'N', 'D'};
constexpr std::uint16_t Version = 1;
// One more than GameEnd::ply_cap (7). A new ending needs this raised, or read_game refuses it, and
// the ends array in summarise has to grow with it.
constexpr int GameEndCount = 8;

using ByteReader = tools::ByteReader<ChunkError>;
using tools::ByteWriter;

void check_magic(ByteReader& in, const char (&magic)[4], const char* what) {
    if (in.get_text(4) != std::string(magic, 4))
        in.fail(std::string("no ") + what);
}

GameRecord read_game(ByteReader& in) {
    GameRecord game;
    const std::size_t fen_length = in.get(1);
    game.start_fen = in.get_text(fen_length);
    const std::size_t plies = in.get(2);
    game.plies.resize(plies);
    for (PlyRecord& ply : game.plies) {
        ply.move = std::uint16_t(in.get(2));
        // The score is stored as its two's complement bits: -30 is written as 65506, and the cast
        // through 16 bits restores the sign.
        ply.score = std::int16_t(std::uint16_t(in.get(2)));
    }
    const std::uint64_t result = in.get(1);
    const std::uint64_t end = in.get(1);
    // Tested here because the check sum is compared only after all games are read. Later code
    // relies on the range: summarise uses both values as array indexes.
    if (result > 2 || end >= std::uint64_t(GameEndCount))
        in.fail("a game with an unknown result or ending");
    game.result = GameResult(result);
    game.end = GameEnd(end);
    return game;
}

// Squares a1 = 0 .. h8 = 63, from the move's coordinate text.
int square_of(const std::string& text, std::size_t at) {
    return (text[at] - 'a') + 8 * (text[at + 1] - '1');
}

}  // namespace

const char* game_end_name(GameEnd end) {
    switch (end) {
    case GameEnd::checkmate: return "checkmate";
    case GameEnd::stalemate: return "stalemate";
    case GameEnd::repetition: return "repetition";
    case GameEnd::fifty_moves: return "fifty moves";
    case GameEnd::insufficient_material: return "insufficient material";
    case GameEnd::adjudicated_win: return "adjudicated win";
    case GameEnd::adjudicated_draw: return "adjudicated draw";
    case GameEnd::ply_cap: return "ply cap";
    }
    return "unknown";
}

std::vector<std::uint8_t> encode_chunk(const Chunk& chunk) {
    std::vector<std::uint8_t> bytes;
    ByteWriter out(bytes);
    out.put_text(std::string_view(Magic, 4));
    out.put(Version, 2);
    out.put(0, 2);
    out.put(chunk.first_seed, 8);
    out.put(chunk.games.size(), 4);
    out.put(chunk.node_budget, 4);
    for (const GameRecord& game : chunk.games) {
        // The length of the FEN is stored in one byte and the ply count in two, so larger values
        // would lose their high bits and put the reader out of step.
        if (game.start_fen.size() > 255 || game.plies.size() > 65535)
            throw ChunkError("encode_chunk: a game too long to store");
        out.put(game.start_fen.size(), 1);
        out.put_text(game.start_fen);
        out.put(game.plies.size(), 2);
        for (const PlyRecord& ply : game.plies) {
            out.put(ply.move, 2);
            out.put(std::uint16_t(ply.score), 2);
        }
        out.put(std::uint8_t(game.result), 1);
        out.put(std::uint8_t(game.end), 1);
    }
    out.put_check();
    out.put_text(std::string_view(EndMagic, 4));
    return bytes;
}

Chunk decode_chunk(const std::vector<std::uint8_t>& bytes, const std::string& source) {
    ByteReader in(bytes, source);
    check_magic(in, Magic, "chunk header");
    if (in.get(2) != Version)
        in.fail("a chunk version this program does not read");
    // The reserved field is stepped over, whatever its value.
    in.get(2);
    Chunk chunk;
    chunk.first_seed = in.get(8);
    const std::uint64_t count = in.get(4);
    chunk.node_budget = std::uint32_t(in.get(4));
    // Every game takes at least 5 bytes, so a count beyond that is not believed.
    if (count > bytes.size() / 5)
        in.fail("a game count larger than the file");
    chunk.games.reserve(std::size_t(count));
    for (std::uint64_t i = 0; i < count; ++i)
        chunk.games.push_back(read_game(in));
    in.expect_check("a check sum that does not match");
    check_magic(in, EndMagic, "end mark");
    in.expect_end("bytes after the end mark");
    return chunk;
}

void write_chunk_file(const std::string& path, const Chunk& chunk) {
    // The chunk is encoded in full before any writing starts, so a game too long to store throws
    // without touching the path.
    tools::write_file_atomically<ChunkError>(path, encode_chunk(chunk));
}

Chunk read_chunk_file(const std::string& path) {
    return decode_chunk(tools::read_whole_file<ChunkError>(path), path);
}

std::uint16_t encode_move(Move m) {
    const std::string text = move_text(m, true);
    int promotion = 0;
    if (text.size() == 5) {
        static const std::string Promotions = "nbrq";
        promotion = int(Promotions.find(text[4])) + 1;
    }
    // For e2e4 the origin is 12 and the destination 28, giving 28 + 12 * 64 = 796. For e7e8q they
    // are 52 and 60 and the promotion is 4, giving 60 + 3328 + 16384 = 19772.
    return std::uint16_t(square_of(text, 2) | square_of(text, 0) << 6 | promotion << 12);
}

// Encodes each legal move and compares words, rather than building a move from the bits, so
// whatever comes back is legal in the position.
Move decode_move(const ChessPosition& position, std::uint16_t word) {
    MoveGenContext context(position);
    MoveList legal;
    generate_legal_moves(context, position, legal);
    for (const MoveEntry& e : legal) {
        if (encode_move(e.move) == word)
            return e.move;
    }
    return Move{};
}

double result_for(GameResult result, Side side) {
    // The stored values 0, 1 and 2 become 0, 0.5 and 1 for White; Black gets the rest, so a Black
    // win gives Black 1 - 0 = 1.
    const double white_share = double(std::uint8_t(result)) / 2;
    return side == white ? white_share : 1 - white_share;
}

void replay_game(const GameRecord& game,
                 ChessPosition& scratch,
                 const std::function<void(const GamePosition&)>& visit) {
    try {
        scratch.fen(game.start_fen);
    } catch (const std::logic_error&) {
        throw ChunkError("replay_game: a start position that cannot be set: " + game.start_fen);
    }
    for (std::size_t i = 0; i < game.plies.size(); ++i) {
        const Move m = decode_move(scratch, game.plies[i].move);
        if (m.is_null())
            throw ChunkError("replay_game: an illegal move at ply " + std::to_string(i)
                             + " of the game from " + game.start_fen);
        // The visitor gets a reference to scratch, which the next make_move changes, so it must
        // copy whatever it wants to keep. If a later move turns out illegal, the earlier positions
        // have already been visited.
        visit(GamePosition{scratch, int(i), m, game.plies[i].score,
                           result_for(game.result, scratch.side_to_move())});
        make_move(scratch, m);
    }
}

}  // namespace korvane::selfplay
