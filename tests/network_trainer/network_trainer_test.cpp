#include "tools/network/network_trainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "tests/network_trainer/random_positions.h"
#include "tests/support/case_name.h"

namespace korvane::network {
namespace {

// A second, plain implementation of the network and its loss: dense input vectors over all
// 768 inputs of each view, built from features.h's rule directly, the output bucket from
// its stated bands, and every sum in double.
struct DenseReference {
    const FloatNetwork& net;
    double k;
    double result_weight;

    int h() const { return net.hidden; }
    int b() const { return net.buckets; }
    double w(int input, int unit) const {
        return net.parameters[std::size_t(input) * std::size_t(h()) + std::size_t(unit)];
    }
    double bias(int unit) const { return net.parameters[std::size_t(768 * h() + unit)]; }
    // Bucket `bucket`'s output weights, then the biases after all of them.
    std::size_t v_at(int bucket, int unit) const {
        return std::size_t(769 * h() + bucket * 2 * h() + unit);
    }
    std::size_t c_at(int bucket) const { return std::size_t(769 * h() + b() * 2 * h() + bucket); }
    double v(int bucket, int unit) const { return net.parameters[v_at(bucket, unit)]; }
    double c(int bucket) const { return net.parameters[c_at(bucket)]; }
    // 32 / B men a bucket from two men up, the full board in the last.
    int bucket(const TrainingPosition& p) const {
        return std::min(b() - 1, (p.input_count - 2) / (32 / b()));
    }

    double f(double a) const {
        const double x = std::clamp(a, 0.0, 1.0);
        return net.activation == Activation::clipped_relu ? x : x * x;
    }
    double df(double a) const {
        if (a <= 0 || a >= 1)
            return 0;
        return net.activation == Activation::clipped_relu ? 1 : 2 * a;
    }

    // x[0] is the side to move's view, x[1] the other's: one 0/1 entry per input.
    static void dense_views(const TrainingPosition& p, std::vector<double> (&x)[2]) {
        for (auto& view : x)
            view.assign(768, 0.0);
        for (int i = 0; i < p.input_count; ++i) {
            const int white_input = p.white_inputs[std::size_t(i)];
            const int half = white_input / 384;
            const int square = white_input % 64;
            const int kind = (white_input % 384) / 64;
            const int black_input = (1 - half) * 384 + kind * 64 + (square ^ 56);
            x[p.side_to_move == white ? 0 : 1][std::size_t(white_input)] = 1;
            x[p.side_to_move == white ? 1 : 0][std::size_t(black_input)] = 1;
        }
    }

    // Mean loss over the set; adds the gradient of the mean into `g` when it is given.
    double loss(const std::vector<TrainingPosition>& set, std::vector<double>* g) const {
        double total = 0;
        for (const TrainingPosition& p : set) {
            std::vector<double> x[2];
            dense_views(p, x);
            std::vector<double> a(std::size_t(2 * h()));
            const int ob = bucket(p);
            double o = c(ob);
            for (int view = 0; view < 2; ++view) {
                for (int j = 0; j < h(); ++j) {
                    double sum = bias(j);
                    for (int i = 0; i < 768; ++i)
                        sum += x[view][std::size_t(i)] * w(i, j);
                    a[std::size_t(view * h() + j)] = sum;
                    o += f(sum) * v(ob, view * h() + j);
                }
            }
            const double prediction = 1 / (1 + std::exp(-k * 400 * o));
            const double target =
                result_weight * p.result / 2.0 + (1 - result_weight) / (1 + std::exp(-k * p.score));
            total += (prediction - target) * (prediction - target);
            if (g == nullptr)
                continue;
            const double d_o = 2 * (prediction - target) * prediction * (1 - prediction) * k * 400
                               / double(set.size());
            (*g)[c_at(ob)] += d_o;
            for (int view = 0; view < 2; ++view) {
                for (int j = 0; j < h(); ++j) {
                    const double aj = a[std::size_t(view * h() + j)];
                    (*g)[v_at(ob, view * h() + j)] += d_o * f(aj);
                    const double d_a = d_o * v(ob, view * h() + j) * df(aj);
                    (*g)[std::size_t(768 * h() + j)] += d_a;
                    for (int i = 0; i < 768; ++i)
                        (*g)[std::size_t(i * h() + j)] += d_a * x[view][std::size_t(i)];
                }
            }
        }
        return total / double(set.size());
    }
};

constexpr double K = 0.006025;
constexpr double ResultWeight = 0.3;

std::vector<std::uint32_t> identity_order(std::size_t count) {
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    return order;
}

struct ShapeCase {
    const char* name;
    Activation activation;
    int threads;
    int buckets;
};

class TrainerAgainstReferenceTest : public testing::TestWithParam<ShapeCase> {};

// Loss and every gradient entry agree with the dense double reference; entries are compared
// relative to the largest entry of their layer, as float sums of a batch are accurate to
// that scale rather than each entry's own.
TEST_P(TrainerAgainstReferenceTest, SparseLossAndGradientMatchTheDenseReference) {
    const ShapeCase& c = GetParam();
    const FloatNetwork net = test::random_network(8, c.activation, 11, c.buckets);
    const std::vector<TrainingPosition> set = test::random_positions(600, 12);
    NetworkTrainer trainer(net, TrainerSettings{K, ResultWeight, c.threads});
    std::vector<float> gradient;
    const std::vector<std::uint32_t> order = identity_order(set.size());
    const double loss = trainer.gradient(set.data(), order.data(), set.size(), gradient);

    const DenseReference reference{net, K, ResultWeight};
    std::vector<double> expected(net.parameters.size(), 0.0);
    const double expected_loss = reference.loss(set, &expected);
    EXPECT_NEAR(loss, expected_loss, 1e-5 * expected_loss);
    EXPECT_NEAR(trainer.mean_loss(set), expected_loss, 1e-5 * expected_loss);

    const std::size_t layers[] = {0, net.hidden_bias_offset(), net.output_weight_offset(),
                                  net.output_bias_offset(), net.parameters.size()};
    for (int layer = 0; layer < 4; ++layer) {
        double largest = 0;
        for (std::size_t i = layers[layer]; i < layers[layer + 1]; ++i)
            largest = std::max(largest, std::abs(expected[i]));
        ASSERT_GT(largest, 0) << "layer " << layer << " has no gradient to compare";
        for (std::size_t i = layers[layer]; i < layers[layer + 1]; ++i)
            ASSERT_NEAR(gradient[i], expected[i], 2e-5 * largest) << "parameter " << i;
    }
}

// The reference's loss, differenced on parameters of every layer, gives the trainer's
// gradient: the reference itself is right, not merely alike.
TEST_P(TrainerAgainstReferenceTest, GradientMatchesFiniteDifferences) {
    const ShapeCase& c = GetParam();
    const FloatNetwork net = test::random_network(4, c.activation, 21, c.buckets);
    const std::vector<TrainingPosition> set = test::random_positions(100, 22);
    NetworkTrainer trainer(net, TrainerSettings{K, ResultWeight, c.threads});
    std::vector<float> gradient;
    const std::vector<std::uint32_t> order = identity_order(set.size());
    trainer.gradient(set.data(), order.data(), set.size(), gradient);

    // Inputs that are active in some position, so their gradients are not trivially zero.
    std::vector<std::size_t> probed;
    for (int i = 0; i < 3; ++i) {
        const int input = set[std::size_t(i)].white_inputs[0];
        for (int j = 0; j < net.hidden; ++j)
            probed.push_back(std::size_t(input * net.hidden + j));
    }
    for (std::size_t i = net.hidden_bias_offset(); i < net.parameters.size(); ++i)
        probed.push_back(i);
    constexpr double Step = 1e-4;
    for (const std::size_t i : probed) {
        FloatNetwork up = net;
        FloatNetwork down = net;
        up.parameters[i] += float(Step);
        down.parameters[i] -= float(Step);
        const double actual_step = double(up.parameters[i]) - double(down.parameters[i]);
        const double difference = (DenseReference{up, K, ResultWeight}.loss(set, nullptr)
                                   - DenseReference{down, K, ResultWeight}.loss(set, nullptr))
                                  / actual_step;
        EXPECT_NEAR(gradient[i], difference, 1e-3 * std::abs(difference) + 1e-7)
            << "parameter " << i;
    }
}

const ShapeCase ShapeCases[] = {
    {"clipped_relu_one_thread", Activation::clipped_relu, 1, 1},
    {"clipped_relu_three_threads", Activation::clipped_relu, 3, 1},
    {"squared_clipped_relu_one_thread", Activation::squared_clipped_relu, 1, 1},
    {"squared_clipped_relu_three_threads", Activation::squared_clipped_relu, 3, 1},
    {"clipped_relu_eight_buckets", Activation::clipped_relu, 1, 8},
    {"squared_clipped_relu_eight_buckets_three_threads", Activation::squared_clipped_relu, 3, 8},
};

INSTANTIATE_TEST_SUITE_P(Shapes,
                         TrainerAgainstReferenceTest,
                         testing::ValuesIn(ShapeCases),
                         test::CaseName{});

// A position's output goes through its bucket's layer alone, so no other bucket's weights or
// bias learn from it, not even by rounding; the hidden layer, shared, learns from all.
TEST(NetworkTrainerTest, OnlyThePositionsBucketLearnsFromIt) {
    const FloatNetwork net = test::random_network(8, Activation::clipped_relu, 61, 8);
    std::vector<TrainingPosition> set = test::random_positions(2, 62);
    // 2 men and a full board: the first bucket and the last.
    set[0].input_count = 2;
    set[1].input_count = 32;
    NetworkTrainer trainer(net, TrainerSettings{K, ResultWeight, 1});
    for (const auto& [position, bucket] : {std::pair<std::uint32_t, int>{0, 0}, {1, 7}}) {
        std::vector<float> gradient;
        trainer.gradient(set.data(), &position, 1, gradient);
        for (int b = 0; b < net.buckets; ++b) {
            const auto first = gradient.begin() + long(net.output_weight_offset(b));
            const bool learns =
                std::any_of(first, first + 2 * net.hidden, [](float g) { return g != 0; });
            EXPECT_EQ(learns, b == bucket) << "bucket " << b << "'s weights";
            EXPECT_EQ(gradient[net.output_bias_offset(b)] != 0, b == bucket)
                << "bucket " << b << "'s bias";
        }
    }
}

// Enough capacity for a handful of positions: the loss must fall to nearly nothing.
TEST(NetworkTrainerTest, OverfitsATinySet) {
    for (const Activation activation :
         {Activation::clipped_relu, Activation::squared_clipped_relu}) {
        const std::vector<TrainingPosition> set = test::random_positions(32, 31);
        NetworkTrainer trainer(initial_network(32, activation, 32, 1), TrainerSettings{K, 0.0, 2});
        const double before = trainer.mean_loss(set);
        const std::vector<std::uint32_t> order = identity_order(set.size());
        // Adam at a fixed rate ends circling the minimum; the last steps at a tenth of it
        // settle there, as the drop epoch does in a run.
        for (int step = 0; step < 2000; ++step)
            trainer.step(set.data(), order.data(), set.size(), step < 1500 ? 0.01 : 0.001);
        const double after = trainer.mean_loss(set);
        EXPECT_LT(after, 1e-6) << "from " << before;
    }
}

// The same steps on the same thread count give the same bits; weights and hidden biases
// stay within the clip however large the steps.
TEST(NetworkTrainerTest, StepsAreRepeatableAndClipped) {
    const std::vector<TrainingPosition> set = test::random_positions(3000, 41);
    const std::vector<std::uint32_t> order = identity_order(set.size());
    const FloatNetwork start = initial_network(16, Activation::clipped_relu, 42, 1);
    NetworkTrainer first(start, TrainerSettings{K, ResultWeight, 4});
    NetworkTrainer second(start, TrainerSettings{K, ResultWeight, 4});
    for (int step = 0; step < 20; ++step) {
        first.step(set.data(), order.data(), set.size(), 0.5);
        second.step(set.data(), order.data(), set.size(), 0.5);
    }
    EXPECT_EQ(first.network(), second.network());
    EXPECT_EQ(first.adam_state(), second.adam_state());
    const std::vector<float>& p = first.network().parameters;
    const std::size_t clipped = first.network().clipped_count();
    const auto [low, high] = std::minmax_element(p.begin(), p.begin() + long(clipped));
    EXPECT_GE(*low, -WeightClip);
    EXPECT_LE(*high, WeightClip);
    EXPECT_TRUE(*low == -WeightClip || *high == WeightClip) << "the steps never reached the clip";
}

}  // namespace
}  // namespace korvane::network
