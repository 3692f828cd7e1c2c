#include "tools/selfplay/self_play.h"

#include <gtest/gtest.h>

#include "board/move_generation.h"
#include "tests/support/positions.h"

namespace korvane::selfplay {
namespace {

// Small budgets keep the games quick; the rules of the game do not depend on the budget.
constexpr std::int64_t TestNodes = 400;

std::vector<GameRecord> play_seeds(std::uint64_t first, int count) {
    SelfPlayer player(SelfPlaySettings{TestNodes});
    std::vector<GameRecord> games;
    for (int i = 0; i < count; ++i)
        games.push_back(player.play(first + std::uint64_t(i)));
    return games;
}

TEST(SelfPlayTest, SameSeedGivesTheSameBytes) {
    // Another player, and games played before, change nothing.
    SelfPlayer first(SelfPlaySettings{TestNodes});
    SelfPlayer second(SelfPlaySettings{TestNodes});
    second.play(99);
    Chunk a{.first_seed = 7, .node_budget = TestNodes, .games = {first.play(7), first.play(8)}};
    Chunk b{.first_seed = 7, .node_budget = TestNodes, .games = {second.play(7), second.play(8)}};
    EXPECT_EQ(encode_chunk(a), encode_chunk(b));
    EXPECT_NE(a.games[0].start_fen, a.games[1].start_fen);
}

// Each game replays legally from its start, its end is what the rules or the adjudication
// say, and the scores and the result are each from the documented point of view.
TEST(SelfPlayTest, GamesReplayAndEndAsRecorded) {
    auto scratch = std::make_unique<ChessPosition>(test::board_tables());
    for (const GameRecord& game : play_seeds(1, 6)) {
        SCOPED_TRACE(game.start_fen);
        ASSERT_FALSE(game.plies.empty());
        std::vector<double> results;
        std::vector<int> scores;
        replay_game(game, *scratch, [&](const GamePosition& p) {
            results.push_back(p.result);
            scores.push_back(p.score);
        });
        ASSERT_EQ(results.size(), game.plies.size());
        // The result flips with the side to move and matches the stored one.
        for (std::size_t i = 1; i < results.size(); ++i)
            EXPECT_DOUBLE_EQ(results[i], 1 - results[i - 1]);
        const Side last_mover = scratch->side_to_move() == white ? black : white;
        EXPECT_DOUBLE_EQ(results.back(), result_for(game.result, last_mover));

        switch (game.end) {
        case GameEnd::checkmate: {
            MoveGenContext context(*scratch);
            EXPECT_TRUE(scratch->in_check());
            EXPECT_EQ(count_legal_moves(context, *scratch), 0);
            EXPECT_EQ(results.back(), 1.0) << "the side that mated won";
            EXPECT_GE(scores.back(), MateBound) << "the mating move was scored as mate";
            break;
        }
        case GameEnd::adjudicated_win:
            // The winner's last moves score high for the winner, the loser's low.
            for (std::size_t i = scores.size() - SelfPlaySettings::WinPlies; i < scores.size(); ++i)
                EXPECT_EQ(scores[i] > 0, results[i] == 1.0) << "ply " << i;
            break;
        case GameEnd::adjudicated_draw:
        case GameEnd::repetition:
        case GameEnd::fifty_moves:
        case GameEnd::stalemate:
        case GameEnd::insufficient_material:
        case GameEnd::ply_cap: EXPECT_EQ(game.result, GameResult::draw); break;
        }
    }
}

TEST(SelfPlayTest, OpeningsAreEightOrNinePliesFromTheStart) {
    for (const GameRecord& game : play_seeds(20, 4)) {
        auto position = std::make_unique<ChessPosition>(test::board_tables());
        position->fen(game.start_fen);
        const int plies = 2 * (position->fullmove_number - 1) + (position->side_to_move() == black);
        EXPECT_TRUE(plies == 8 || plies == 9) << game.start_fen;
    }
}

}  // namespace
}  // namespace korvane::selfplay
