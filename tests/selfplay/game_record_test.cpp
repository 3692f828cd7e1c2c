/*
 * Checks that self-play games survive storage, as whole chunks and as single moves. One small
 * chunk is built, encoded to bytes and decoded again, in memory and through a file, and damaged
 * copies of its bytes must raise ChunkError. Moves are packed into 16-bit words whose decoding
 * needs the position they were played in, so that test encodes and decodes against the same board.
 */
#include "tools/selfplay/game_record.h"

#include <gtest/gtest.h>

#include "board/move_text.h"
#include "tests/support/positions.h"
#include "tests/support/scratch_directory.h"

namespace korvane::selfplay {
namespace {

// The values are picked for the byte layout, not for playable chess: a negative score, a large
// positive one, and a second game without plies, so an empty list is stored too. The seed has
// eight different bytes, which makes any swap of byte order visible.
Chunk sample_chunk() {
    Chunk chunk;
    chunk.first_seed = 0x0123456789abcdefULL;
    chunk.node_budget = 5000;
    chunk.games.push_back({std::string(StartPositionFen),
                           {{0x031c, 0}, {0x0f1c, -29990}, {0x7fff, 32000}},
                           GameResult::white_wins,
                           GameEnd::adjudicated_win});
    chunk.games.push_back({"8/8/8/8/8/8/8/K6k w - - 0 1", {}, GameResult::draw, GameEnd::ply_cap});
    return chunk;
}

TEST(GameRecordTest, ChunkBytesReadBackAsTheSameGames) {
    const Chunk chunk = sample_chunk();
    const Chunk back = decode_chunk(encode_chunk(chunk), "sample");
    EXPECT_EQ(back.first_seed, chunk.first_seed);
    EXPECT_EQ(back.node_budget, chunk.node_budget);
    EXPECT_EQ(back.games, chunk.games);
}

// The layout is fixed byte for byte: little-endian whatever the machine.
TEST(GameRecordTest, HeaderIsLittleEndianWithTheDocumentedFields) {
    const std::vector<std::uint8_t> bytes = encode_chunk(sample_chunk());
    // Fatal, because the fixed indexes below would read past the end of a shorter vector.
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "KVSP");
    EXPECT_EQ(bytes[4], 1);
    // Lowest byte of the seed 0x0123456789abcdef; byte 15 holds its highest, 0x01.
    EXPECT_EQ(bytes[8], 0xef);
    EXPECT_EQ(bytes[15], 0x01);
    EXPECT_EQ(bytes[16], 2);
    // 5000 is 0x1388, so byte 20 holds 0x88 and byte 21 holds 0x13: 136 + 19 * 256 = 5000.
    EXPECT_EQ(bytes[20] | bytes[21] << 8, 5000);
    EXPECT_EQ(std::string(bytes.end() - 4, bytes.end()), "KEND");
}

// A chunk cut anywhere, or with any byte changed, is refused rather than read in part.
TEST(GameRecordTest, TruncatedOrChangedChunkIsRefused) {
    const std::vector<std::uint8_t> bytes = encode_chunk(sample_chunk());
    // Runs from the empty vector to one byte short; the full length is left out because it must
    // decode.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + long(length));
        EXPECT_THROW(decode_chunk(cut, "cut"), ChunkError) << "cut to " << length << " bytes";
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::vector<std::uint8_t> changed = bytes;
        // Flipping one bit always changes the byte. Range checks alone could not pass this test: a
        // score of 0 whose low byte is flipped becomes 16, a perfectly plausible score.
        changed[i] ^= 0x10;
        EXPECT_THROW(decode_chunk(changed, "changed"), ChunkError) << "byte " << i;
    }
    std::vector<std::uint8_t> longer = bytes;
    // Bytes after the end marker are refused as well, so a chunk must fill its input exactly.
    longer.push_back(0);
    EXPECT_THROW(decode_chunk(longer, "longer"), ChunkError);
}

TEST(GameRecordTest, ErrorNamesTheFile) {
    test::ScratchDirectory dir;
    ASSERT_TRUE(dir.ok());
    try {
        read_chunk_file(dir.path("missing.kvg"));
        // FAIL records the failure and returns from the test; it throws no ChunkError, so the
        // handler below cannot swallow it.
        FAIL() << "a missing file was read";
    } catch (const ChunkError& error) {
        EXPECT_NE(std::string(error.what()).find("missing.kvg"), std::string::npos);
    }
    write_chunk_file(dir.path("games.kvg"), sample_chunk());
    EXPECT_EQ(read_chunk_file(dir.path("games.kvg")).games, sample_chunk().games);
}

// Every legal move of positions with castling (both notations' sources), promotions,
// under-promotions and en passant comes back as itself, and no two share a word.
TEST(GameRecordTest, EveryLegalMoveRoundTripsThroughItsWord) {
    const char* const fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq a3 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "1rqbkrbn/1ppppp1p/1n6/p1N3p1/8/2P4P/PP1PPPP1/1RQBKRBN w FBfb - 0 9",
    };
    for (const char* fen : fens) {
        auto position = test::position_from(fen);
        std::vector<std::uint16_t> words;
        for (const Move m : test::legal_moves(*position)) {
            const std::uint16_t word = encode_move(m);
            EXPECT_EQ(decode_move(*position, word), m) << fen << " " << move_text(m, true);
            words.push_back(word);
        }
        // adjacent_find compares neighbours only, so equal words must first be sorted next to each
        // other.
        std::sort(words.begin(), words.end());
        EXPECT_EQ(std::adjacent_find(words.begin(), words.end()), words.end()) << fen;
    }
    auto start = test::position_from(StartPositionFen);
    EXPECT_TRUE(decode_move(*start, 0x0f1c).is_null()) << "e4e5 is no move of the start";
}

}  // namespace
}  // namespace korvane::selfplay
