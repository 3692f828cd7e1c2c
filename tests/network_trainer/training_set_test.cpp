/*
 * Checks the path from self-play games to training data, starting with single positions and ending
 * with chunk files. The first tests compare input indices and turn encoded positions back into FEN
 * text. A table of cases then pins which positions the filter keeps and which counter each refusal
 * raises. The chunk tests share one set of four games, played once: they add it directly, split
 * over two files, and cut short. The direct result serves as the reference for the loader, so
 * add_chunk is checked first against a plain replay of the same games.
 */
#include "tools/network/training_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "board/bitboard.h"
#include "board/move_text.h"
#include "tests/support/case_name.h"
#include "tests/support/positions.h"
#include "tests/support/scratch_directory.h"
#include "tools/selfplay/self_play.h"
#include "tree_search/transposition_table.h"

namespace korvane::network {
namespace {

// Every man on every square: the cheap Black view names the input features.h gives Black.
TEST(TrainingSetTest, BlackViewMatchesTheFeatureIndexOfBlack) {
    for (const Piece piece :
         {white_pawn, white_knight, white_bishop, white_rook, white_queen, white_king, black_pawn,
          black_knight, black_bishop, black_rook, black_queen, black_king}) {
        for (Square s = 0; s < 64; ++s)
            ASSERT_EQ(black_view(input_index(white, piece, s)), input_index(black, piece, s))
                << "piece " << piece << " on " << square_name(s);
    }
}

// The decoded position gives back the men and the side to move it was made from.
TEST(TrainingSetTest, DecodedPositionKeepsItsMenAndSideToMove) {
    // Castling and en passant fields are "-" and the counters "0 1" in each text, because the
    // whole FEN is compared and only the men and the side to move are under test. Pawns and kings
    // on edge and corner squares catch slips at the ends of the index range.
    const char* const fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b - - 0 1",
        "8/8/8/8/8/8/8/K6k w - - 0 1",
        "7k/P7/8/8/8/8/p7/K7 b - - 0 1",
    };
    for (const char* fen : fens) {
        const auto position = test::position_from(fen);
        // A result of 1.0 must come back as 2 below, in a whole-number field.
        const TrainingPosition decoded = make_training_position(*position, -123, 1.0);
        EXPECT_EQ(training_position_fen(decoded), fen);
        // One active input per man, so a missing or doubled man shows here too.
        EXPECT_EQ(decoded.input_count, pop_count(position->occupancy()));
        EXPECT_EQ(decoded.score, -123);
        EXPECT_EQ(decoded.result, 2);
    }
}

struct FilterCase {
    const char* name;
    const char* fen;
    const char* move;
    int ply;
    int score;
    // Names the counter that must rise, as a pointer to member, so one test body can check any
    // reason for refusal.
    std::uint64_t LoadCounts::*dropped;  // nullptr: kept
};

class PositionFilterTest : public testing::TestWithParam<FilterCase> {};

TEST_P(PositionFilterTest, KeepsOnlyQuietScoredPositions) {
    const FilterCase& c = GetParam();
    auto position = test::position_from(c.fen);
    Move played{};
    for (const Move m : test::legal_moves(*position)) {
        if (move_text(m, false) == c.move)
            played = m;
    }
    // If no legal move matches the text, played is still the null move, and a mistyped case would
    // test something other than what its name says.
    ASSERT_FALSE(played.is_null()) << c.move << " is not legal";
    LoadCounts counts;
    const selfplay::GamePosition p{*position, c.ply, played, c.score, 0.5};
    EXPECT_EQ(keep_position(p, PositionFilter{}, counts), c.dropped == nullptr);
    // Dropped positions are counted here as well as kept ones.
    EXPECT_EQ(counts.positions, 1u);
    // A null member pointer must not be applied to counts, and a kept case has no refusal to look
    // up.
    if (c.dropped != nullptr) {
        EXPECT_EQ(counts.*c.dropped, 1u);
    }
}

constexpr const char* Middlegame =
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";

// Several rows repeat the quiet one with a single value changed, so the refusal has one cause: ply
// 7 for 20, or a score of 3001 where -3000 is still kept. The en passant row captures onto an
// empty square and the promotion row captures nothing, so a test of the target square alone would
// miss both.
const FilterCase FilterCases[] = {
    {"quiet", Middlegame, "f1b5", 20, 35, nullptr},
    {"score_at_the_cap", Middlegame, "f1b5", 20, -3000, nullptr},
    {"opening_ply", Middlegame, "f1b5", 7, 35, &LoadCounts::opening},
    {"in_check", "4k3/8/8/8/8/8/4r3/R3K3 w - - 0 1", "e1d1", 20, 0, &LoadCounts::in_check},
    {"capture", Middlegame, "f3e5", 20, 35, &LoadCounts::noisy},
    {"en_passant", "4k3/8/8/3pP3/8/8/8/4K2R w - d6 0 1", "e5d6", 20, 0, &LoadCounts::noisy},
    {"promotion", "4k3/1P6/8/8/8/8/8/4K2R w - - 0 1", "b7b8n", 20, 0, &LoadCounts::noisy},
    {"mate_score", Middlegame, "f1b5", 20, -MateBound, &LoadCounts::mate},
    {"beyond_the_cap", Middlegame, "f1b5", 20, 3001, &LoadCounts::beyond_cap},
    {"recognised_ending", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a7", 20, 900,
     &LoadCounts::recognised},
};

INSTANTIATE_TEST_SUITE_P(Cases,
                         PositionFilterTest,
                         testing::ValuesIn(FilterCases),
                         test::CaseName{});

// A few short self-play games from seed 18 on: seed 20 is a multiple of ten.
class SelfPlayChunkTest : public testing::Test {
protected:
    static constexpr std::uint64_t FirstSeed = 18;
    static constexpr int Games = 4;
    static constexpr std::uint64_t HeldOutSeed = 20;

    // The local static plays the games on first use and every later call in the process returns
    // the same object. Tests that need a changed chunk must copy it.
    static const selfplay::Chunk& chunk() {
        static const selfplay::Chunk games = [] {
            selfplay::SelfPlayer player(selfplay::SelfPlaySettings{400});
            selfplay::Chunk c{.first_seed = FirstSeed, .node_budget = 400, .games = {}};
            for (int i = 0; i < Games; ++i)
                c.games.push_back(player.play(FirstSeed + std::uint64_t(i)));
            return c;
        }();
        return games;
    }

    // Counts by replay what the filter keeps of one game, without add_chunk, to give the tests an
    // independent figure.
    static std::size_t kept_positions(const selfplay::GameRecord& game) {
        auto scratch = std::make_unique<ChessPosition>(test::board_tables());
        LoadCounts counts;
        std::size_t kept = 0;
        selfplay::replay_game(game, *scratch, [&](const selfplay::GamePosition& p) {
            kept += keep_position(p, PositionFilter{}, counts);
        });
        return kept;
    }
};

TEST_F(SelfPlayChunkTest, GamesOfEveryTenthSeedAreHeldOutWhole) {
    auto scratch = std::make_unique<ChessPosition>(test::board_tables());
    TrainingData data;
    add_chunk(chunk(), PositionFilter{}, 10, *scratch, data);
    std::size_t training = 0;
    for (int i = 0; i < Games; ++i) {
        if (FirstSeed + std::uint64_t(i) != HeldOutSeed)
            training += kept_positions(chunk().games[std::size_t(i)]);
    }
    // Seed 20 is game 20 - 18 = 2 of the chunk; seeds 18, 19 and 21 make up the training sum.
    EXPECT_EQ(data.held_out.size(), kept_positions(chunk().games[HeldOutSeed - FirstSeed]));
    EXPECT_EQ(data.training.size(), training);
    // Without this, a held-out game with no kept positions would let the comparison above pass as
    // 0 == 0.
    EXPECT_GT(data.held_out.size(), 0u);
    EXPECT_EQ(data.counts.games, std::uint64_t(Games));
    EXPECT_EQ(data.counts.first_seed, FirstSeed);
    EXPECT_EQ(data.counts.last_seed, FirstSeed + Games - 1);
    for (const TrainingPosition& p : data.training) {
        ASSERT_LE(std::abs(p.score), PositionFilter{}.score_cap);
        ASSERT_LE(p.result, 2);
    }
}

// Files are read whole and joined in file order, whatever the thread count; files that are
// not whole chunk files under their final name are left alone.
TEST_F(SelfPlayChunkTest, LoadingIsTheSameOnAnyThreadCount) {
    test::ScratchDirectory dir;
    ASSERT_TRUE(dir.ok());
    selfplay::Chunk first = chunk();
    first.games.resize(2);
    selfplay::Chunk second = chunk();
    // The games carry on from seed 20 once the first two are erased. Were first_seed left at 18,
    // the wrong game, or none, would be held out.
    second.first_seed += 2;
    second.games.erase(second.games.begin(), second.games.begin() + 2);
    selfplay::write_chunk_file(dir.path("games_18.kvg"), first);
    selfplay::write_chunk_file(dir.path("games_20.kvg"), second);
    dir.write("games_22.kvg.part", "half a chunk");
    dir.write("notes.txt", "not a chunk");
    const std::vector<std::string> files = chunk_files({dir.path()});
    ASSERT_EQ(files.size(), 2u);

    auto scratch = std::make_unique<ChessPosition>(test::board_tables());
    TrainingData expected;
    // The unsplit chunk gives the expected order: file order must rebuild it.
    add_chunk(chunk(), PositionFilter{}, 10, *scratch, expected);
    // Three threads are more than the two files, so one has no file to itself.
    for (const int threads : {1, 3}) {
        const TrainingData loaded = load_training_data(files, PositionFilter{}, 10, threads);
        ASSERT_EQ(loaded.training.size(), expected.training.size());
        ASSERT_EQ(loaded.held_out.size(), expected.held_out.size());
        for (std::size_t i = 0; i < loaded.training.size(); ++i)
            ASSERT_EQ(training_position_fen(loaded.training[i]),
                      training_position_fen(expected.training[i]));
    }
}

TEST_F(SelfPlayChunkTest, CutChunkIsRefusedByName) {
    test::ScratchDirectory dir;
    ASSERT_TRUE(dir.ok());
    const std::vector<std::uint8_t> bytes = selfplay::encode_chunk(chunk());
    // Dropping the last 20 bytes leaves a file with a valid beginning, which only a check of the
    // whole can refuse.
    dir.write("games_18.kvg", std::string(bytes.begin(), bytes.end() - 20));
    try {
        load_training_data({dir.path("games_18.kvg")}, PositionFilter{}, 10, 2);
        FAIL() << "a cut chunk was read";
    } catch (const selfplay::ChunkError& error) {
        EXPECT_NE(std::string(error.what()).find("games_18.kvg"), std::string::npos);
    }
}

}  // namespace
}  // namespace korvane::network
