/*
 * Tests the two byte formats by round trip, by reading bytes at fixed offsets and by damaging
 * them. A float network goes through quantise and encode_network into bytes, and decode_network
 * must return an equal quantised network or throw NetworkFileError. The evaluation test then works
 * the integer arithmetic by hand on a decoded network and compares it with network_output, and the
 * check-file test does the same comparison through files in a scratch directory. Training
 * checkpoints get the same round trip and damage treatment. Random weights and positions come from
 * fixed seeds, so a failure repeats.
 */
#include "tools/network/network_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>

#include "tests/network_trainer/random_positions.h"
#include "tests/support/positions.h"
#include "tests/support/scratch_directory.h"
#include "tools/network/training_checkpoint.h"
#include "tools/network/training_run.h"

namespace korvane::network {
namespace {

// A network of random weights within the clip, the output bias beyond it.
FloatNetwork clipped_network(int hidden, Activation activation, std::uint32_t seed) {
    FloatNetwork net = test::random_network(hidden, activation, seed);
    // Indices 3 and 4 are input weights at each width used here, so both ends of the clip pass
    // through the 255 scale, one with each sign.
    net.parameters[3] = WeightClip;
    net.parameters[4] = -WeightClip;
    // At scale 255 · 64 this becomes 44064, past the int16 maximum of 32767, so the bias has to be
    // stored in four bytes.
    net.parameters[net.output_bias_offset()] = 2.7f;
    return net;
}

// Reads `count` bytes from `at`, lowest first: 0x2C 0x01 gives 300. The caller keeps the range
// inside `bytes` and `count` at 8 or less. Each byte is widened before its shift because a
// promoted int could not be shifted by 32 or more.
std::uint64_t little_endian(const std::vector<std::uint8_t>& bytes, std::size_t at, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= std::uint64_t(bytes[at + std::size_t(i)]) << (8 * i);
    return value;
}

// Every integer is round(float · scale), at the offset the file format gives it, and the
// file ends with the FNV-1a of everything before.
TEST(NetworkFileTest, ExportIsTheDocumentedLayoutOfRoundedWeights) {
    const FloatNetwork net = clipped_network(3, Activation::squared_clipped_relu, 1);
    const std::vector<std::uint8_t> bytes = encode_network(quantise(net));
    const std::size_t h = 3;
    // Header, int16 values, int32 bias, check: for h = 3 that is 32 + 4626 + 4 + 8 = 4670 bytes.
    ASSERT_EQ(bytes.size(), 32 + 2 * (768 * h + h + 2 * h) + 4 + 8);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "KVNN");
    const std::uint64_t header[] = {1, 768, h, 1, 255, 64, 400};
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(little_endian(bytes, 4 + 4 * i, 4), header[i]) << "header field " << i;
    // The narrowing to 16 bits restores the sign: the bytes 07 FE read as 65031, which is -505.
    auto int16_at = [&](std::size_t index) {
        return std::int16_t(std::uint16_t(little_endian(bytes, 32 + 2 * index, 2)));
    };
    for (std::size_t i = 0; i < 771 * h; ++i) {
        // Input weights and hidden biases fill the first 769 · h values at scale 255; the 2 · h
        // output weights after them use 64. With h = 3 the scale changes at index 2307.
        const double scale = i < 769 * h ? 255 : 64;
        ASSERT_EQ(int16_at(i), std::lround(net.parameters[i] * scale)) << "value " << i;
    }
    EXPECT_EQ(int16_at(3), 505);
    EXPECT_EQ(int16_at(4), -505);
    const std::size_t bias_at = 32 + 2 * 771 * h;
    EXPECT_EQ(std::int32_t(little_endian(bytes, bias_at, 4)), std::lround(2.7 * 255 * 64));
    std::uint64_t check = 0xcbf29ce484222325ULL;
    // The last 8 bytes hold the check itself, so they stay out of the sum. The unsigned product
    // wraps modulo 2^64, as FNV-1a needs.
    for (std::size_t i = 0; i < bytes.size() - 8; ++i)
        check = (check ^ bytes[i]) * 0x100000001b3ULL;
    EXPECT_EQ(little_endian(bytes, bytes.size() - 8, 8), check);

    EXPECT_EQ(decode_network(bytes, "exported"), quantise(net));
}

// A file cut anywhere, or with any byte changed, is refused whole with the file's name.
TEST(NetworkFileTest, CutOrChangedFileIsRefused) {
    // One hidden unit keeps the file at 1586 bytes; both loops decode once per byte, so their cost
    // grows with the square of the size.
    const std::vector<std::uint8_t> bytes =
        encode_network(quantise(clipped_network(1, Activation::clipped_relu, 2)));
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + long(length));
        EXPECT_THROW(decode_network(cut, "cut"), NetworkFileError) << "cut to " << length;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::vector<std::uint8_t> changed = bytes;
        changed[i] ^= 0x04;
        EXPECT_THROW(decode_network(changed, "changed"), NetworkFileError) << "byte " << i;
    }
    test::ScratchDirectory dir;
    ASSERT_TRUE(dir.ok());
    dir.write("short.kvnn", std::string(bytes.begin(), bytes.end() - 1));
    try {
        read_network_file(dir.path("short.kvnn"));
        FAIL() << "a cut file was read";
    } catch (const NetworkFileError& error) {
        EXPECT_NE(std::string(error.what()).find("short.kvnn"), std::string::npos);
        // Asks for the message about length, so a short file has to be reported as such and not
        // merely as damaged.
        EXPECT_NE(std::string(error.what()).find("takes"), std::string::npos) << error.what();
    }
}

// The docs' integer formula on the exported file gives the float network's centipawns. The
// weights are multiples of 1/QA and 1/QB, so quantising them is exact and only the integer
// divisions (which drop less than a centipawn) part the two: the halves, the order and the scales
// all have to line up.
TEST(NetworkFileTest, IntegerEvaluationOfTheFileFollowsTheFloatNetwork) {
    // The last division drops under a centipawn, each view's division by QA under
    // 400 / (QA·QB) = 0.025 of one.
    constexpr double MostDropped = 1 + 2 * 0.025 + 0.01;
    std::mt19937 random(3);
    for (const Activation activation :
         {Activation::clipped_relu, Activation::squared_clipped_relu}) {
        FloatNetwork net(16, activation);
        // Steps average 5, so sums over many inputs can land below 0, between the bounds or above
        // 255, exercising both ends of the clamp.
        std::uniform_int_distribution<int> input_step(-40, 50);
        std::uniform_int_distribution<int> output_step(-100, 100);
        for (std::size_t i = 0; i < net.output_weight_offset(); ++i)
            net.parameters[i] = float(input_step(random)) / 255;
        for (std::size_t i = net.output_weight_offset(); i < net.output_bias_offset(); ++i)
            net.parameters[i] = float(output_step(random)) / 64;
        net.parameters[net.output_bias_offset()] = float(output_step(random)) / (255 * 64);
        const QuantisedNetwork q = decode_network(encode_network(quantise(net)), "file");
        for (const TrainingPosition& p : test::random_positions(200, 4)) {
            int us[MaxActiveInputs];
            int them[MaxActiveInputs];
            ordered_views(p, us, them);
            std::int64_t sum = q.output_bias;
            for (int view = 0; view < 2; ++view) {
                const int* inputs = view == 0 ? us : them;
                std::int32_t view_sum = 0;
                for (int j = 0; j < q.hidden; ++j) {
                    std::int32_t a = q.hidden_biases[std::size_t(j)];
                    for (int i = 0; i < p.input_count; ++i)
                        a += q.input_weights[std::size_t(inputs[i] * q.hidden + j)];
                    const std::int32_t clipped = std::clamp(a, 0, 255);
                    const std::int32_t v = q.output_weights[std::size_t(view * q.hidden + j)];
                    // The squared form peaks at 255 · 255 · 100 · 16 = 104,040,000 for these
                    // weights, which fits the int32 sum.
                    view_sum += activation == Activation::clipped_relu ? clipped * v
                                                                       : clipped * clipped * v;
                }
                // Squaring leaves an extra factor of 255, removed here so the view matches the
                // bias's scale of 255 · 64. Dividing once per view, not per unit, keeps the loss
                // within MostDropped.
                sum += activation == Activation::clipped_relu ? view_sum : view_sum / 255;
            }
            // The division is done in integers before the conversion: a sum of 100 gives 40000 /
            // 16320 = 2, where the float side has about 2.45.
            const double integer_score = double(sum * 400 / (255 * 64));
            const double float_score = double(network_output(net, p)) * 400;
            ASSERT_NEAR(integer_score, float_score, MostDropped);
        }
    }
}

// The check file's positions are held-out positions, and each line's score is the float
// network's for its FEN.
TEST(NetworkFileTest, CheckFileGivesTheFloatScoreOfEachPosition) {
    test::ScratchDirectory dir;
    ASSERT_TRUE(dir.ok());
    const FloatNetwork net = initial_network(8, Activation::clipped_relu, 5);
    std::vector<TrainingPosition> held_out;
    for (const char* fen : {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b - - 0 1",
                            "8/5k2/8/3P4/8/8/2K5/8 w - - 0 1", "4k3/8/8/8/8/8/3Q4/4K3 b - - 0 1"})
        held_out.push_back(make_training_position(*test::position_from(fen), 0, 0.5));
    // The final 2 caps the check file: three positions go in, and the first two must come out in
    // order.
    export_network(dir.path("net.kvnn"), net, held_out, 2);
    EXPECT_EQ(read_network_file(dir.path("net.kvnn")), quantise(net));
    const std::vector<std::string> lines = dir.read_lines("net.kvnn.check");
    ASSERT_EQ(lines.size(), 2u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t cut = lines[i].find(';');
        ASSERT_NE(cut, std::string::npos) << lines[i];
        const TrainingPosition p =
            make_training_position(*test::position_from(lines[i].substr(0, cut)), 0, 0.5);
        EXPECT_EQ(training_position_fen(p), training_position_fen(held_out[i]));
        // The tolerance is half a hundredth, the most that rounding a score to two decimals can
        // move it.
        EXPECT_NEAR(std::stod(lines[i].substr(cut + 1)), network_output(net, p) * 400, 0.005);
    }
}

// Fields get distinct values and the four parameter arrays distinct seeds, so a field dropped or
// swapped with another shows up in the equality check.
TEST(TrainingCheckpointTest, ReadsBackWholeAndRefusesAnyDamage) {
    TrainingCheckpoint c;
    c.epoch = 7;
    c.network = test::random_network(1, Activation::squared_clipped_relu, 6);
    c.best = test::random_network(1, Activation::squared_clipped_relu, 7);
    c.adam.first = test::random_network(1, Activation::squared_clipped_relu, 8).parameters;
    c.adam.second = test::random_network(1, Activation::squared_clipped_relu, 9).parameters;
    // More than 2^32, so a step count cut to 32 bits would not read back equal; the seed below
    // likewise needs all 64 bits.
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
    // Samples every seventh byte, since each probe copies and decodes a checkpoint holding four
    // arrays of 772 values.
    for (std::size_t i = 0; i < bytes.size(); i += 7) {
        std::vector<std::uint8_t> changed = bytes;
        changed[i] ^= 0x20;
        EXPECT_THROW(decode_checkpoint(changed, "changed"), NetworkFileError) << "byte " << i;
    }
}

}  // namespace
}  // namespace korvane::network
