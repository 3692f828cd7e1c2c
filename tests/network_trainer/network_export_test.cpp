// The trainer's float network as the engine's integer network: every weight rounded by its
// scale, a weight beyond the engine's bounds refused, and the engine's own integer
// evaluation of the file following the float network. The file's bytes are the engine's
// codec's, tested with it (tests/network/network_file_test.cpp).

#include "tools/network/network_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "network/network_evaluation.h"
#include "tests/network_trainer/random_positions.h"
#include "tests/support/positions.h"
#include "tests/support/scratch_directory.h"
#include "tools/network/byte_stream.h"
#include "tools/network/training_checkpoint.h"
#include "tools/network/training_run.h"

namespace korvane::network {
namespace {

// Every integer is round(float · scale), the clip landing on the engine's bounds, and the
// output bias (never clipped) kept whole in 32 bits.
TEST(NetworkExportTest, QuantiseRoundsEachWeightByItsScale) {
    FloatNetwork net = test::random_network(3, Activation::squared_clipped_relu, 1);
    net.parameters[3] = WeightClip;
    net.parameters[4] = -WeightClip;
    net.parameters[net.output_weight_offset()] = WeightClip;
    net.parameters[net.output_bias_offset()] = 2.7f;
    const NetworkFile file = quantise(net);
    const std::size_t h = 3;
    EXPECT_EQ(file.hidden_size, h);
    EXPECT_EQ(file.activation, Activation::squared_clipped_relu);
    ASSERT_EQ(file.input_weights.size(), 768 * h);
    ASSERT_EQ(file.hidden_biases.size(), h);
    ASSERT_EQ(file.output_weights.size(), 2 * h);
    // The file's blocks in the order of the float parameters.
    std::vector<std::int16_t> values = file.input_weights;
    values.insert(values.end(), file.hidden_biases.begin(), file.hidden_biases.end());
    values.insert(values.end(), file.output_weights.begin(), file.output_weights.end());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double scale = i < 769 * h ? 255 : 64;
        ASSERT_EQ(values[i], std::lround(net.parameters[i] * scale)) << "value " << i;
    }
    EXPECT_EQ(values[3], MaxInputWeight);
    EXPECT_EQ(values[4], -MaxInputWeight);
    EXPECT_EQ(file.output_weights[0], MaxOutputWeight);
    EXPECT_EQ(file.output_bias, std::lround(2.7 * 255 * 64));
}

// Only a network trained without the clip gets here; the file would be one the engine's
// reader refuses, so none is made.
TEST(NetworkExportTest, QuantiseRefusesWhatTheFileCannotHold) {
    struct Case {
        const char* name;
        std::size_t (*at)(const FloatNetwork&);
        float value;
    };
    const Case cases[] = {
        {"an input weight", [](const FloatNetwork&) { return std::size_t(5); }, 1.99f},
        {"a hidden bias", [](const FloatNetwork& n) { return n.hidden_bias_offset(); }, -1.99f},
        {"an output weight", [](const FloatNetwork& n) { return n.output_weight_offset(); }, 2.0f},
        {"an output weight", [](const FloatNetwork& n) { return n.output_weight_offset() + 1; },
         std::numeric_limits<float>::quiet_NaN()},
        {"the output bias", [](const FloatNetwork& n) { return n.output_bias_offset(); },
         200000.0f},
    };
    for (const Case& c : cases) {
        FloatNetwork net = test::random_network(2, Activation::clipped_relu, 2);
        net.parameters[c.at(net)] = c.value;
        try {
            quantise(net);
            ADD_FAILURE() << c.name << " " << c.value << " was quantised";
        } catch (const NetworkFileError& refusal) {
            EXPECT_NE(std::string(refusal.what()).find(c.name), std::string::npos)
                << refusal.what();
        }
    }
}

// The engine's score of the position with the file's network, through its own output
// function: the rows are what its accumulator holds, the bias plus the active inputs'
// weights.
template <int Hidden>
int engine_score(const NetworkFile& file, const TrainingPosition& position) {
    int inputs[2][MaxActiveInputs];
    ordered_views(position, inputs[0], inputs[1]);
    std::int16_t rows[2][Hidden];
    for (int view = 0; view < 2; ++view) {
        for (int j = 0; j < Hidden; ++j) {
            int a = file.hidden_biases[std::size_t(j)];
            for (int i = 0; i < position.input_count; ++i)
                a += file.input_weights[std::size_t(inputs[view][i] * Hidden + j)];
            rows[view][j] = std::int16_t(a);
        }
    }
    const std::int16_t* weights = file.output_weights.data();
    if (file.activation == Activation::clipped_relu)
        return output_score<Activation::clipped_relu, Hidden>(rows[0], rows[1], weights,
                                                              file.output_bias);
    return output_score<Activation::squared_clipped_relu, Hidden>(rows[0], rows[1], weights,
                                                                  file.output_bias);
}

// The engine's integer evaluation of the exported file gives the float network's
// centipawns. The weights are multiples of 1/QA and 1/QB, so quantising them is exact and
// only the integer divisions part the two: the halves, the order and the scales all have
// to line up.
TEST(NetworkExportTest, TheEngineEvaluatesTheFileAsTheFloatNetwork) {
    constexpr int Hidden = 16;
    // The last division drops under a centipawn; the squared activation's division by QA
    // drops under one unit, 400 / (QA·QB) = 0.025 of a centipawn.
    constexpr double MostDropped = 1 + 0.025 + 0.01;
    std::mt19937 random(3);
    for (const Activation activation :
         {Activation::clipped_relu, Activation::squared_clipped_relu}) {
        FloatNetwork net(Hidden, activation);
        std::uniform_int_distribution<int> input_step(-40, 50);
        std::uniform_int_distribution<int> output_step(-100, 100);
        for (std::size_t i = 0; i < net.output_weight_offset(); ++i)
            net.parameters[i] = float(input_step(random)) / 255;
        for (std::size_t i = net.output_weight_offset(); i < net.output_bias_offset(); ++i)
            net.parameters[i] = float(output_step(random)) / 64;
        net.parameters[net.output_bias_offset()] = float(output_step(random)) / (255 * 64);
        const NetworkFile file = NetworkFile::parse(quantise(net).serialise());
        for (const TrainingPosition& p : test::random_positions(200, 4))
            ASSERT_NEAR(engine_score<Hidden>(file, p), network_output(net, p) * OutputScale,
                        MostDropped);
    }
}

// The check file's positions are held-out positions, and each line's score is the float
// network's for its FEN.
TEST(NetworkExportTest, CheckFileGivesTheFloatScoreOfEachPosition) {
    test::ScratchDirectory dir;
    ASSERT_TRUE(dir.ok());
    const FloatNetwork net = initial_network(8, Activation::clipped_relu, 5);
    std::vector<TrainingPosition> held_out;
    for (const char* fen : {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b - - 0 1",
                            "8/5k2/8/3P4/8/8/2K5/8 w - - 0 1", "4k3/8/8/8/8/8/3Q4/4K3 b - - 0 1"})
        held_out.push_back(make_training_position(*test::position_from(fen), 0, 0.5));
    export_network(dir.path("net.kvnn"), net, held_out, 2);
    EXPECT_EQ(NetworkFile::load(dir.path("net.kvnn")), quantise(net));
    const std::vector<std::string> lines = dir.read_lines("net.kvnn.check");
    ASSERT_EQ(lines.size(), 2u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t cut = lines[i].find(';');
        ASSERT_NE(cut, std::string::npos) << lines[i];
        const TrainingPosition p =
            make_training_position(*test::position_from(lines[i].substr(0, cut)), 0, 0.5);
        EXPECT_EQ(training_position_fen(p), training_position_fen(held_out[i]));
        EXPECT_NEAR(std::stod(lines[i].substr(cut + 1)), network_output(net, p) * 400, 0.005);
    }
}

TEST(TrainingCheckpointTest, ReadsBackWholeAndRefusesAnyDamage) {
    TrainingCheckpoint c;
    c.epoch = 7;
    c.network = test::random_network(1, Activation::squared_clipped_relu, 6);
    c.best = test::random_network(1, Activation::squared_clipped_relu, 7);
    c.adam.first = test::random_network(1, Activation::squared_clipped_relu, 8).parameters;
    c.adam.second = test::random_network(1, Activation::squared_clipped_relu, 9).parameters;
    c.adam.steps = 123456789012;
    c.best_epoch = 5;
    c.best_loss = 0.0123456789;
    c.seed = 0xfedcba9876543210ULL;
    c.training_positions = 4000000;
    c.held_out_positions = 500000;
    const std::vector<std::uint8_t> bytes = encode_checkpoint(c);
    EXPECT_EQ(decode_checkpoint(bytes, "checkpoint"), c);
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + long(length));
        EXPECT_THROW(decode_checkpoint(cut, "cut"), NetworkFileError) << "cut to " << length;
    }
    for (std::size_t i = 0; i < bytes.size(); i += 7) {
        std::vector<std::uint8_t> changed = bytes;
        changed[i] ^= 0x20;
        EXPECT_THROW(decode_checkpoint(changed, "changed"), NetworkFileError) << "byte " << i;
    }
}

}  // namespace
}  // namespace korvane::network
