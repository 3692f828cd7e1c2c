// The network's integer output: the formula for both activations on rows small enough to
// work out by hand, the same score for a position and its colour-mirrored twin, and the
// exact scores of the embedded network for a few positions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "network/network_evaluation.h"
#include "tests/evaluation/eval_test_support.h"
#include "tests/support/data_files.h"

namespace korvane {
namespace {

using network::Activation;
using network::HiddenSize;

// Rows that reach the activation's three regions (below zero, inside, above the clip) and
// output weights of both signs; everything else is zero.
struct HandRows {
    std::int16_t us[HiddenSize] = {};
    std::int16_t them[HiddenSize] = {};
    std::int16_t weights[2 * HiddenSize] = {};

    HandRows() {
        us[0] = 100;  // inside the clip
        us[1] = 300;  // clipped to 255
        us[2] = -7;   // clipped to 0
        weights[0] = 3;
        weights[1] = -2;
        weights[2] = 100;
        them[0] = 50;
        weights[HiddenSize] = 1;
        // The other side's row read with the side to move's weights would add 50 * 3.
    }
};

// Worked out from the formula, with every division truncating towards zero:
//   clipped:  S = 100*3 + 255*(-2) + 50*1 = -160; (-160 - 1000) * 400 / 16320 = -28.4 -> -28
//   squared:  S = 100^2*3 + 255^2*(-2) + 50^2*1 = -97550; -97550 / 255 = -382.5 -> -382;
//             (-382 - 1000) * 400 / 16320 = -33.9 -> -33
TEST(NetworkOutputTest, FollowsTheIntegerFormulaForBothActivations) {
    const HandRows rows;
    EXPECT_EQ(
        network::output_score<Activation::clipped_relu>(rows.us, rows.them, rows.weights, -1000),
        -28);
    if constexpr (network::view_sum_fits(Activation::squared_clipped_relu)) {
        EXPECT_EQ(network::output_score<Activation::squared_clipped_relu>(rows.us, rows.them,
                                                                          rows.weights, -1000),
                  -33);
    }
    // Positive sums truncate downwards: (-160 + 2000) * 400 / 16320 = 45.1 -> 45.
    EXPECT_EQ(
        network::output_score<Activation::clipped_relu>(rows.us, rows.them, rows.weights, 2000),
        45);
}

// The largest sums the bounds allow still come out exactly: every unit at the clip, every
// output weight at its bound, in both halves.
TEST(NetworkOutputTest, TheLargestSumsStayExact) {
    std::vector<std::int16_t> row(HiddenSize, 32767);
    std::vector<std::int16_t> weights(2 * HiddenSize, network::MaxOutputWeight);
    const std::int64_t clipped_sum = 2LL * HiddenSize * network::QA * network::MaxOutputWeight;
    const std::int64_t squared_sum =
        2LL * HiddenSize * network::QA * network::QA * network::MaxOutputWeight / network::QA;
    constexpr std::int64_t Divisor = network::QA * network::QB;
    EXPECT_EQ(
        network::output_score<Activation::clipped_relu>(row.data(), row.data(), weights.data(), 0),
        clipped_sum * network::OutputScale / Divisor);
    if constexpr (network::view_sum_fits(Activation::squared_clipped_relu)) {
        EXPECT_EQ(network::output_score<Activation::squared_clipped_relu>(row.data(), row.data(),
                                                                          weights.data(), 0),
                  squared_sum * network::OutputScale / Divisor);
    }
}

int network_score(const std::string& fen) {
    return network::evaluate(test::position_from(fen)->board);
}

// The two views share one set of weights, each seeing the board from its own side, so a
// position and its twin with colours swapped score the same for the side to move. With the
// embedded network's varied weights any slip in the indexing or in which row counts as the
// side to move's shows.
TEST(NetworkSymmetryTest, AMirroredPositionScoresTheSameForTheSideToMove) {
    std::vector<std::string> fens = test::data_fens(test::PerftSuiteFile);
    ASSERT_FALSE(fens.empty()) << test::missing_data(test::PerftSuiteFile);
    fens.push_back("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    fens.push_back("8/8/3k4/8/8/8/8/R3K3 b - - 0 1");
    for (const std::string& fen : fens) {
        const std::string mirrored = test::mirror_fen(fen);
        EXPECT_EQ(network_score(fen), network_score(mirrored)) << fen << " / " << mirrored;
    }
}

struct GoldenCase {
    const char* name;
    const char* fen;
    int score;
};

// The embedded network's scores, side to move's point of view. They belong to the network
// file: when it is replaced, the test prints the table for the new one, to be pasted here.
// clang-format off
const GoldenCase Golden[] = {
    {"StartPosition", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 24},
    {"AfterE4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", -27},
    {"Kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", -18},
    {"RookEnding", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 33},
    {"PromotionsAhead", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 92},
    {"QueenAndKnightAgainstAPawn", "8/8/1P2K3/8/2n5/1q6/8/5k2 b - - 0 1", 1617},
};
// clang-format on

TEST(NetworkGoldenTest, TheEmbeddedNetworkGivesItsKnownScores) {
    bool all_equal = true;
    std::string table;
    for (const GoldenCase& c : Golden) {
        const int score = network_score(c.fen);
        EXPECT_EQ(score, c.score) << c.name;
        all_equal = all_equal && score == c.score;
        table += std::string("    {\"") + c.name + "\", \"" + c.fen + "\", " + std::to_string(score)
                 + "},\n";
    }
    if (!all_equal)
        std::cout << "The embedded network's scores, for the table Golden:\n" << table;
}

// The trainer writes, beside each network it exports, the float network's scores of 1,000
// held-out positions. The engine's integer arithmetic gives the same scores but for the
// rounding of the weights and the final truncation. Most of that is the output weights'
// rounding to 1/QB: each is off by up to 1/128, and over 256 activations that adds up to
// a few centipawns on average (the network now embedded: mean 4.0, 99th percentile 13.4,
// largest 21.5). A wrong scale, a swapped half or a misread weight block is off by far more.
TEST(NetworkTrainerAgreementTest, EngineScoresFollowTheTrainersFloatScores) {
    const std::string path = std::string(KORVANE_NETWORK_FILE) + ".check";
    std::ifstream file(path);
    ASSERT_TRUE(file) << "cannot read " << path
                      << ", the trainer's scores of the embedded network (see docs/network.md)";
    std::vector<double> differences;
    for (std::string line; std::getline(file, line);) {
        const std::size_t split = line.rfind(';');
        ASSERT_NE(split, std::string::npos) << line;
        const double trainer = std::stod(line.substr(split + 1));
        differences.push_back(std::abs(network_score(line.substr(0, split)) - trainer));
    }
    ASSERT_GE(differences.size(), 1000u);
    double sum = 0;
    for (const double d : differences)
        sum += d;
    std::sort(differences.begin(), differences.end());
    const double mean = sum / double(differences.size());
    const double p99 = differences[differences.size() * 99 / 100];
    std::cout << "engine against trainer: mean difference " << mean << " cp, 99th percentile "
              << p99 << " cp, largest " << differences.back() << " cp\n";
    EXPECT_LE(mean, 10.0);
    EXPECT_LE(p99, 30.0);
}

}  // namespace
}  // namespace korvane
