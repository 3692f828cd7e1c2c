// The trainer's float network as the engine's integer network: every weight rounded by its
// scale, a weight beyond the engine's bounds refused, and the engine's own integer
// evaluation of the file following the float network, with one output bucket or eight. The file's
// bytes are the engine's codec's, tested with it (tests/network/network_file_test.cpp).

#include "tools/network/network_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "network/network_evaluation.h"
#include "tests/network_trainer/random_positions.h"
#include "tests/support/case_name.h"
#include "tests/support/positions.h"
#include "tests/support/scratch_directory.h"
#include "tools/network/byte_stream.h"
#include "tools/network/training_checkpoint.h"
#include "tools/network/training_run.h"

namespace korvane::network {
namespace {

// Every integer is round(float · scale), the clip landing on the engine's bounds, and the
// output biases (never clipped) kept whole in 32 bits; the buckets' layers in their order.
TEST(NetworkExportTest, QuantiseRoundsEachWeightByItsScale) {
    for (const int buckets : {1, 8}) {
        FloatNetwork net = test::random_network(3, Activation::squared_clipped_relu, 1, buckets);
        const int last = buckets - 1;
        net.parameters[3] = WeightClip;
        net.parameters[4] = -WeightClip;
        net.parameters[net.output_weight_offset(last)] = WeightClip;
        net.parameters[net.output_bias_offset(last)] = 2.7f;
        const NetworkFile file = quantise(net);
        const std::size_t h = 3;
        const std::size_t b = std::size_t(buckets);
        EXPECT_EQ(file.hidden_size, h);
        EXPECT_EQ(file.activation, Activation::squared_clipped_relu);
        EXPECT_EQ(file.output_buckets, b);
        ASSERT_EQ(file.input_weights.size(), 768 * h);
        ASSERT_EQ(file.hidden_biases.size(), h);
        ASSERT_EQ(file.output_weights.size(), b * 2 * h);
        ASSERT_EQ(file.output_biases.size(), b);
        // The file's blocks in the order of the float parameters.
        std::vector<std::int16_t> values = file.input_weights;
        values.insert(values.end(), file.hidden_biases.begin(), file.hidden_biases.end());
        values.insert(values.end(), file.output_weights.begin(), file.output_weights.end());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const double scale = i < 769 * h ? 255 : 64;
            ASSERT_EQ(values[i], std::lround(net.parameters[i] * scale))
                << buckets << " buckets, value " << i;
        }
        for (int bucket = 0; bucket < buckets; ++bucket)
            EXPECT_EQ(file.output_biases[std::size_t(bucket)],
                      std::lround(net.output_bias(bucket) * 255 * 64))
                << buckets << " buckets, bias " << bucket;
        EXPECT_EQ(values[3], MaxInputWeight);
        EXPECT_EQ(values[4], -MaxInputWeight);
        EXPECT_EQ(file.output_weights[std::size_t(last) * 2 * h], MaxOutputWeight);
        EXPECT_EQ(file.output_biases.back(), std::lround(2.7 * 255 * 64));
    }
}

// Only a network trained without the clip gets here; the file would be one the engine's
// reader refuses, so none is made. Every bucket's layer is checked, the last one's too.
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
        {"an output weight", [](const FloatNetwork& n) { return n.output_weight_offset(3) + 3; },
         -2.0f},
        {"an output weight", [](const FloatNetwork& n) { return n.output_weight_offset() + 1; },
         std::numeric_limits<float>::quiet_NaN()},
        {"an output bias", [](const FloatNetwork& n) { return n.output_bias_offset(); }, 200000.0f},
        {"an output bias", [](const FloatNetwork& n) { return n.output_bias_offset(3); },
         -200000.0f},
    };
    for (const Case& c : cases) {
        FloatNetwork net = test::random_network(2, Activation::clipped_relu, 2, 4);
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
// function and its own choice among the buckets' layers: the rows are what its accumulator
// holds, the bias plus the active inputs' weights, and the position's men are its inputs.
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
    const int bucket = output_bucket(position.input_count, int(file.output_buckets));
    const std::int16_t* weights = file.output_weights.data();
    const std::int32_t* biases = file.output_biases.data();
    if (file.activation == Activation::clipped_relu)
        return bucket_output_score<Activation::clipped_relu, Hidden>(rows[0], rows[1], weights,
                                                                     biases, bucket);
    return bucket_output_score<Activation::squared_clipped_relu, Hidden>(rows[0], rows[1], weights,
                                                                         biases, bucket);
}

// A network whose weights are multiples of 1/QA and 1/QB, so that quantising it is exact.
FloatNetwork exact_network(int hidden, Activation activation, int buckets, std::uint32_t seed) {
    std::mt19937 random(seed);
    FloatNetwork net(hidden, activation, buckets);
    std::uniform_int_distribution<int> input_step(-40, 50);
    std::uniform_int_distribution<int> output_step(-100, 100);
    for (std::size_t i = 0; i < net.output_weight_offset(); ++i)
        net.parameters[i] = float(input_step(random)) / 255;
    for (std::size_t i = net.output_weight_offset(); i < net.output_bias_offset(); ++i)
        net.parameters[i] = float(output_step(random)) / 64;
    for (int bucket = 0; bucket < buckets; ++bucket)
        net.parameters[net.output_bias_offset(bucket)] = float(output_step(random)) / (255 * 64);
    return net;
}

// Positions of every men count from 2 to 32, so that every bucket is used.
std::vector<TrainingPosition> positions_of_every_size(std::uint32_t seed) {
    std::vector<TrainingPosition> positions = test::random_positions(31 * 8, seed);
    for (std::size_t i = 0; i < positions.size(); ++i)
        positions[i].input_count = std::uint8_t(2 + i % 31);
    return positions;
}

struct ExportCase {
    const char* name;
    Activation activation;
    int buckets;
};

void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.name; }

class ExportedNetworkTest : public testing::TestWithParam<ExportCase> {};

// The engine's integer evaluation of the exported file, read back, gives the float
// network's centipawns. Quantising is exact, so only the integer divisions part the two:
// the halves, the order, the buckets and the scales all have to line up.
TEST_P(ExportedNetworkTest, TheEngineEvaluatesTheFileAsTheFloatNetwork) {
    constexpr int Hidden = 16;
    // The last division drops under a centipawn; the squared activation's division by QA
    // drops under one unit, 400 / (QA·QB) = 0.025 of a centipawn.
    constexpr double MostDropped = 1 + 0.025 + 0.01;
    const ExportCase& c = GetParam();
    const FloatNetwork net = exact_network(Hidden, c.activation, c.buckets, 3);
    const NetworkFile file = NetworkFile::parse(quantise(net).serialise());
    EXPECT_EQ(file, quantise(net));
    for (const TrainingPosition& p : positions_of_every_size(4))
        ASSERT_NEAR(engine_score<Hidden>(file, p), network_output(net, p) * OutputScale,
                    MostDropped)
            << int(p.input_count) << " men";
}

const ExportCase ExportCases[] = {
    {"clipped_relu", Activation::clipped_relu, 1},
    {"squared_clipped_relu", Activation::squared_clipped_relu, 1},
    {"clipped_relu_eight_buckets", Activation::clipped_relu, 8},
    {"squared_clipped_relu_eight_buckets", Activation::squared_clipped_relu, 8},
};

INSTANTIATE_TEST_SUITE_P(Shapes,
                         ExportedNetworkTest,
                         testing::ValuesIn(ExportCases),
                         test::CaseName{});

// Eight buckets of four men each from two men up, the full board joining the last: with
// one bucket's layer raised (its weights and its bias, so the score can only rise), exactly
// the positions of its men counts score differently, by the engine's choice of layer as by
// the trainer's.
TEST(ExportedNetworkTest, EachMenCountIsScoredByItsOwnBucket) {
    constexpr int Hidden = 16;
    constexpr int Buckets = 8;
    // clang-format off
    const int band_of_men[33] = {
        -1, -1, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3,
        3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7,
    };
    // clang-format on
    const FloatNetwork net = initial_network(Hidden, Activation::clipped_relu, 71, Buckets);
    const std::vector<TrainingPosition> positions = positions_of_every_size(72);
    const NetworkFile file = quantise(net);
    for (int changed = 0; changed < Buckets; ++changed) {
        FloatNetwork other = net;
        for (std::size_t i = 0; i < 2 * Hidden; ++i)
            other.parameters[other.output_weight_offset(changed) + i] += 0.25f;
        other.parameters[other.output_bias_offset(changed)] += 0.5f;
        const NetworkFile other_file = quantise(other);
        for (const TrainingPosition& p : positions) {
            const bool in_bucket = band_of_men[p.input_count] == changed;
            EXPECT_EQ(engine_score<Hidden>(other_file, p) != engine_score<Hidden>(file, p),
                      in_bucket)
                << int(p.input_count) << " men, bucket " << changed << " changed";
            EXPECT_EQ(network_output(other, p) != network_output(net, p), in_bucket)
                << int(p.input_count) << " men, bucket " << changed << " changed";
        }
    }
}

// The check file's positions are held-out positions, and each line's score is the float
// network's for its FEN.
TEST(NetworkExportTest, CheckFileGivesTheFloatScoreOfEachPosition) {
    test::ScratchDirectory dir;
    ASSERT_TRUE(dir.ok());
    const FloatNetwork net = initial_network(8, Activation::clipped_relu, 5, 1);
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

TrainingCheckpoint random_checkpoint(int buckets) {
    const Activation screlu = Activation::squared_clipped_relu;
    TrainingCheckpoint c;
    c.epoch = 7;
    c.network = test::random_network(1, screlu, 6, buckets);
    c.best = test::random_network(1, screlu, 7, buckets);
    c.adam.first = test::random_network(1, screlu, 8, buckets).parameters;
    c.adam.second = test::random_network(1, screlu, 9, buckets).parameters;
    c.adam.steps = 123456789012;
    c.best_epoch = 5;
    c.best_loss = 0.0123456789;
    c.seed = 0xfedcba9876543210ULL;
    c.training_positions = 4000000;
    c.held_out_positions = 500000;
    return c;
}

TEST(TrainingCheckpointTest, ReadsBackWholeAndRefusesAnyDamage) {
    for (const int buckets : {1, 2}) {
        const TrainingCheckpoint c = random_checkpoint(buckets);
        const std::vector<std::uint8_t> bytes = encode_checkpoint(c);
        EXPECT_EQ(decode_checkpoint(bytes, "checkpoint"), c) << buckets << " buckets";
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + long(length));
            EXPECT_THROW(decode_checkpoint(cut, "cut"), NetworkFileError)
                << buckets << " buckets, cut to " << length;
        }
        for (std::size_t i = 0; i < bytes.size(); i += 7) {
            std::vector<std::uint8_t> changed = bytes;
            changed[i] ^= 0x20;
            EXPECT_THROW(decode_checkpoint(changed, "changed"), NetworkFileError)
                << buckets << " buckets, byte " << i;
        }
    }
}

// A run checkpointed before output buckets existed resumes: version 1 is version 2 without
// the bucket field, read as one bucket.
TEST(TrainingCheckpointTest, ReadsAVersion1CheckpointAsOneBucket) {
    const TrainingCheckpoint c = random_checkpoint(1);
    std::vector<std::uint8_t> bytes = encode_checkpoint(c);
    constexpr std::size_t VersionAt = 4;
    constexpr std::size_t BucketsAt = 16;
    ASSERT_EQ(bytes[VersionAt], 2);
    ASSERT_EQ(bytes[BucketsAt], 1);
    bytes[VersionAt] = 1;
    bytes.erase(bytes.begin() + long(BucketsAt), bytes.begin() + long(BucketsAt + 4));
    bytes.resize(bytes.size() - 8);
    const std::uint64_t check = check_word(bytes, bytes.size());
    for (int i = 0; i < 8; ++i)
        bytes.push_back(std::uint8_t(check >> (8 * i)));
    EXPECT_EQ(decode_checkpoint(bytes, "version 1"), c);
}

}  // namespace
}  // namespace korvane::network
