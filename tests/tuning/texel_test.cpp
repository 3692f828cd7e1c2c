/*
 * Checks the weight tuner on generated rows, so that each answer is known beforehand or can be
 * computed a second way. The gradient is compared with differences of the loss, and the two fits
 * get targets made from chosen weights or a chosen K and have to find them again. The last test
 * compares evaluate_row with sums done by hand.
 */
#include "tools/tuning/texel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace korvane::tuning {
namespace {

// Rows of a few random coefficients over `weight_count` weights, with random phases and
// scales; results and scores are filled in by the test.
TuningSet random_rows(int rows, int weight_count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> index(0, weight_count - 1);
    std::uniform_int_distribution<int> value(-3, 3);
    std::uniform_int_distribution<int> phase(0, MaxPhase);
    std::uniform_int_distribution<int> scale(32, FullScale);
    TuningSet set;
    for (int r = 0; r < rows; ++r) {
        // Indices are drawn with replacement, so a row can name the same weight more than once.
        std::vector<Coefficient> row;
        for (int i = 0; i < 6; ++i)
            row.push_back({std::uint16_t(index(random)), std::int16_t(value(random))});
        set.add(row, phase(random), scale(random), 0.5, 0);
    }
    return set;
}

std::vector<Weight> random_weights(int count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-150, 150);
    std::vector<Weight> weights(static_cast<std::size_t>(count));
    for (Weight& w : weights)
        w = {value(random), value(random)};
    return weights;
}

TEST(TexelTest, GradientMatchesFiniteDifferences) {
    constexpr int WeightCount = 12;
    TuningSet set = random_rows(200, WeightCount, 1);
    std::mt19937 random(2);
    for (Row& row : set.rows) {
        row.result = float(std::uniform_int_distribution<int>(0, 2)(random)) / 2;
        row.score = float(std::uniform_real_distribution<double>(-300, 300)(random));
    }
    const std::vector<Weight> weights = random_weights(WeightCount, 3);
    constexpr double K = 0.006;
    constexpr double ResultWeight = 0.3;
    // The gradient reads rows through an index list and a range of it. Listing each row once and
    // taking the full range makes it cover the same rows as mean_loss.
    std::vector<std::uint32_t> order(set.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = std::uint32_t(i);
    const std::vector<Weight> gradient =
        loss_gradient(set, order, 0, set.size(), weights, K, ResultWeight, 2);

    constexpr double Step = 1e-3;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        for (const bool mg : {true, false}) {
            std::vector<Weight> up = weights;
            std::vector<Weight> down = weights;
            (mg ? up[i].mg : up[i].eg) += Step;
            (mg ? down[i].mg : down[i].eg) -= Step;
            // The central difference (L(w + h) - L(w - h)) / 2h has an error that shrinks with h
            // squared, so a step of 0.001 is fine enough here.
            const double numeric =
                (mean_loss(set, up, K, ResultWeight) - mean_loss(set, down, K, ResultWeight))
                / (2 * Step);
            const double analytic = mg ? gradient[i].mg : gradient[i].eg;
            // The relative part of the tolerance suits large gradients; the fixed 1e-6 keeps
            // rounding noise from failing gradients near zero.
            EXPECT_NEAR(analytic, numeric, 1e-6 + 1e-4 * std::abs(numeric))
                << "weight " << i << (mg ? " mg" : " eg");
        }
    }
}

// Targets made from known weights (the search's score is their evaluation, the result
// weight 0) are fitted back to those weights from zero.
TEST(TexelTest, RecoversKnownWeightsFromTheirOwnTargets) {
    constexpr int WeightCount = 10;
    TuningSet training = random_rows(20000, WeightCount, 4);
    TuningSet held_out = random_rows(2000, WeightCount, 5);
    const std::vector<Weight> truth = random_weights(WeightCount, 6);
    for (TuningSet* set : {&training, &held_out}) {
        for (Row& row : set->rows)
            row.score = float(evaluate_row(*set, row, truth));
    }
    TunerSettings settings;
    // With result weight 0 the rows' constant result of 0.5 has no influence, so the loss is
    // lowest where the evaluation equals the score, as it does at the true weights.
    settings.result_weight = 0;
    settings.learning_rate = 2.0;
    settings.batch_size = 512;
    settings.max_epochs = 60;
    settings.threads = 2;
    const std::vector<Weight> fitted =
        fit_weights(training, held_out, std::vector<Weight>(WeightCount), 0.005, settings,
                    [](const EpochReport&) {});
    for (int i = 0; i < WeightCount; ++i) {
        EXPECT_NEAR(fitted[std::size_t(i)].mg, truth[std::size_t(i)].mg, 2.0) << "weight " << i;
        EXPECT_NEAR(fitted[std::size_t(i)].eg, truth[std::size_t(i)].eg, 2.0) << "weight " << i;
    }
}

// Results that are exactly sigmoid(K * evaluation) give back that K.
TEST(TexelTest, FitsTheScaleOfTheSigmoid) {
    constexpr int WeightCount = 8;
    TuningSet set = random_rows(5000, WeightCount, 7);
    const std::vector<Weight> weights = random_weights(WeightCount, 8);
    constexpr double K = 0.0042;
    for (Row& row : set.rows)
        row.result = float(sigmoid(K * evaluate_row(set, row, weights)));
    // The results are stored as float, so K comes back approximately; 0.0001 is about 2.4% of
    // 0.0042.
    EXPECT_NEAR(fit_k(set, weights, 2), K, 0.0001);
}

TEST(TexelTest, EvaluationTapersByPhaseAndScalesTheEndGame) {
    TuningSet set;
    set.add({{0, 1}, {1, -2}}, MaxPhase, FullScale, 1, 0);
    set.add({{0, 1}, {1, -2}}, 0, FullScale / 2, 1, 0);
    set.add({{0, 1}, {1, -2}}, MaxPhase / 2, FullScale, 1, 0);
    const std::vector<Weight> weights = {{100, 200}, {10, 30}};
    // The middle-game sum is 100 - 2 * 10 = 80 and the end-game sum 200 - 2 * 30 = 140. Full phase
    // gives 80, phase 0 at half scale gives 140 / 2 = 70, and half phase gives 40 + 70 = 110.
    EXPECT_DOUBLE_EQ(evaluate_row(set, set.rows[0], weights), 80);
    EXPECT_DOUBLE_EQ(evaluate_row(set, set.rows[1], weights), 70);
    EXPECT_DOUBLE_EQ(evaluate_row(set, set.rows[2], weights), 110);
}

}  // namespace
}  // namespace korvane::tuning
