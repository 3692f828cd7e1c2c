// Debian's stockfish as an independent oracle: sampled positions a few moves from mate
// must get the same mate distance from a deep search as from the tables.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "egt4_test_support.h"
#include "endgame/egt4_pieces.h"

namespace korvane {
namespace {

using egt4_test::fen_of;

struct EndingCase {
    const char* label;
    Piece piece1;
};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.label; }

int plies_of(std::uint8_t entry) { return entry & 127; }

class Egt4StockfishTest : public ::testing::TestWithParam<EndingCase> {};

constexpr const char* StockfishPath = "/usr/games/stockfish";

// One "score mate N" per position (0 when the last score was not a mate), from a single
// stockfish run fed with all positions; the hash is cleared before each, since entries
// left by the previous position can make it report a longer mate.
std::vector<int> stockfish_mates(const std::vector<std::string>& fens, int depth) {
    char script_name[] = "/tmp/egt4_stockfish_XXXXXX";
    const int fd = mkstemp(script_name);
    if (fd < 0)
        return {};
    close(fd);
    {
        std::ofstream script(script_name);
        script << "uci\n";
        for (const std::string& fen : fens)
            script << "ucinewgame\nposition fen " << fen << "\ngo depth " << depth << "\n";
        // A further search waits for the last one to end; quit then interrupts it.
        script << "position startpos\ngo depth 1\nquit\n";
    }
    const std::string command = std::string(StockfishPath) + " < " + script_name;
    FILE* output = popen(command.c_str(), "r");
    std::vector<int> mates;
    int last_mate = 0;
    char line[4096];
    while (output && std::fgets(line, sizeof line, output)) {
        const std::string text(line);
        const auto at = text.find(" score ");
        if (at != std::string::npos) {
            std::istringstream words(text.substr(at + 7));
            std::string kind;
            int value = 0;
            words >> kind >> value;
            last_mate = kind == "mate" ? value : 0;
        }
        if (text.rfind("bestmove", 0) == 0 && mates.size() < fens.size())
            mates.push_back(last_mate);
    }
    if (output)
        pclose(output);
    std::remove(script_name);
    return mates;
}

TEST_P(Egt4StockfishTest, ShortMatesAgreeWithStockfish) {
    if (access(StockfishPath, X_OK) != 0)
        GTEST_SKIP() << "stockfish not found at " << StockfishPath;
    Egt4Pieces& t = egt4_test::complete_table(GetParam().piece1);
    std::mt19937 random(5);
    std::uniform_int_distribution<std::uint32_t> any_index(0, Egt4Pieces::EntryCount - 1);
    std::vector<std::string> fens;
    std::vector<int> expected;
    while (fens.size() < 24) {
        const std::uint32_t index = any_index(random);
        const std::uint8_t entry = t.entry(index);
        if (entry >= Egt4Pieces::DrawEntry || plies_of(entry) == 0 || plies_of(entry) > 9)
            continue;
        t.set_from_index(index);
        const bool mover_wins = (entry < Egt4Pieces::BlackWinBase) == (t.side_to_move() == white);
        const int plies = plies_of(entry);
        fens.push_back(fen_of(t));
        expected.push_back(mover_wins ? (plies + 1) / 2 : -plies / 2);
    }
    // Shallower searches sometimes report a longer mate than the shortest.
    const std::vector<int> mates = stockfish_mates(fens, 32);
    ASSERT_EQ(mates.size(), fens.size()) << "stockfish did not answer every position";
    for (std::size_t i = 0; i < fens.size(); ++i)
        EXPECT_EQ(mates[i], expected[i]) << fens[i];
}

INSTANTIATE_TEST_SUITE_P(Endings,
                         Egt4StockfishTest,
                         ::testing::Values(EndingCase{"KBNK", white_knight},
                                           EndingCase{"KQKR", white_queen}),
                         [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace korvane
