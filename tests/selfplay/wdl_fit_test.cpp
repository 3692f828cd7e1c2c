/*
 * Tests the fitting of win/draw/loss curves on artificial games whose true model is known.
 * Outcomes are drawn at random from chosen polynomials, fitted, and the result is compared with
 * those polynomials, both as curves and by log loss on samples the fit never saw. The seeds are
 * fixed, so each test sees the same samples on every run. Hand-worked cases cover the loss itself
 * and the inputs that are refused.
 */
#include "tools/selfplay/wdl_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

namespace korvane::selfplay {
namespace {

// Outcomes drawn from a known model over the stages and scores the games cover.
std::vector<WdlSample> draw_samples(const WdlPolynomials& truth, int count, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them into [0, 1).
    // Unlike std::uniform_real_distribution, whose algorithm is left to each library, this gives
    // the same samples everywhere.
    const auto uniform = [&random] { return double(random() >> 11) * 0x1.0p-53; };
    std::vector<WdlSample> samples;
    for (int i = 0; i < count; ++i) {
        const double stage = 0.3 + 1.05 * uniform();
        const double score = -600 + 1200 * uniform();
        const WdlProbabilities p = wdl_probabilities(truth, score, stage);
        // One draw picks the outcome by stacking the shares: with win 0.3 and draw 0.5, a u of 0.2
        // is a win, 0.6 a draw and 0.85 a loss.
        const double u = uniform();
        const Outcome outcome = u < p.win            ? Outcome::win
                                : u < p.win + p.draw ? Outcome::draw
                                                     : Outcome::loss;
        samples.push_back({score, stage, outcome});
    }
    return samples;
}

// Coefficients run from the constant term upwards. At t = 1 they simply add up: a = 140 and b =
// 80. Both curves stay positive over the stages drawn, 0.3 to 1.35.
WdlPolynomials cubic_truth() {
    WdlPolynomials truth;
    truth.a = {-40, 420, -330, 90};
    truth.b = {30, 90, -60, 20};
    return truth;
}

TEST(WdlFitTest, RecoversTheCurvesOfTheModelTheOutcomesWereDrawnFrom) {
    const WdlPolynomials truth = cubic_truth();
    const std::vector<WdlSample> samples = draw_samples(truth, 60000, 1);
    const WdlPolynomials fitted = fit_wdl(samples, 3);
    // Compares curve values, not coefficients, since quite different cubics can nearly coincide
    // over so short a range. At t = 1 the tolerances are 0.05 * 140 = 7 for a and 0.04 * 80 = 3.2
    // for b.
    for (const double t : {0.4, 0.7, 1.0, 1.3}) {
        const double a = polynomial_value(truth.a, t);
        const double b = polynomial_value(truth.b, t);
        EXPECT_NEAR(polynomial_value(fitted.a, t), a, 0.05 * a) << "t " << t;
        EXPECT_NEAR(polynomial_value(fitted.b, t), b, 0.04 * b) << "t " << t;
    }
    // On fresh outcomes the fit predicts about as well as the truth, far better than the
    // outcome frequencies.
    const std::vector<WdlSample> fresh = draw_samples(truth, 20000, 2);
    const double truth_loss = mean_log_loss(fresh, truth);
    EXPECT_NEAR(mean_log_loss(fresh, fitted), truth_loss, 0.005);
    // The constant predictor ignores score and stage, so this gap shows that the samples carry
    // something to learn and that the closeness checked above means something.
    EXPECT_LT(truth_loss, mean_log_loss(fresh, outcome_frequencies(samples)) - 0.1);
}

TEST(WdlFitTest, ConstantFitLeavesTheHigherDegreesAtZero) {
    WdlPolynomials truth;
    truth.a = {180};
    truth.b = {70};
    const WdlPolynomials fitted = fit_wdl(draw_samples(truth, 40000, 3), 0);
    EXPECT_NEAR(fitted.a[0], 180, 8);
    EXPECT_NEAR(fitted.b[0], 70, 4);
    for (int k = 1; k <= MaxWdlDegree; ++k) {
        // Exact zero, not merely near it: coefficients above the requested degree must not take
        // part in the fit at all.
        EXPECT_EQ(fitted.a[k], 0);
        EXPECT_EQ(fitted.b[k], 0);
    }
}

TEST(WdlFitTest, SameSamplesGiveTheSameCoefficients) {
    const std::vector<WdlSample> samples = draw_samples(cubic_truth(), 5000, 4);
    const WdlPolynomials first = fit_wdl(samples, 2);
    const WdlPolynomials second = fit_wdl(samples, 2);
    // Compared exactly, so the fit may not depend on random starts or on anything left over from
    // an earlier call.
    EXPECT_EQ(first.a, second.a);
    EXPECT_EQ(first.b, second.b);
}

TEST(WdlFitTest, FrequenciesAndLogLossOfTheConstantPredictor) {
    const std::vector<WdlSample> samples = {
        {0, 1, Outcome::win}, {0, 1, Outcome::draw}, {0, 1, Outcome::draw}, {0, 1, Outcome::loss}};
    const WdlProbabilities p = outcome_frequencies(samples);
    EXPECT_DOUBLE_EQ(p.win, 0.25);
    EXPECT_DOUBLE_EQ(p.draw, 0.5);
    EXPECT_DOUBLE_EQ(p.loss, 0.25);
    // The win and the loss cost ln 4 = 2 ln 2 each and the two draws ln 2 each: (2 + 1 + 1 + 2) /
    // 4 = 1.5 times ln 2.
    EXPECT_NEAR(mean_log_loss(samples, p), 1.5 * std::log(2.0), 1e-12);
}

// A model that gives an outcome no chance cannot explain it: the loss is infinite, so that
// the fit never steps there.
TEST(WdlFitTest, ImpossibleOutcomesAndBadInputs) {
    WdlPolynomials negative_width;
    negative_width.a = {100};
    negative_width.b = {-50};
    // isinf is false for NaN, so a plain logarithm of a negative chance would fail here. Infinity
    // compares as worse than any finite loss, while comparisons with NaN are all false.
    EXPECT_TRUE(std::isinf(mean_log_loss({{0, 1, Outcome::draw}}, negative_width)));
    EXPECT_THROW(fit_wdl({}, 1), std::invalid_argument);
    EXPECT_THROW(fit_wdl({{0, 1, Outcome::draw}}, MaxWdlDegree + 1), std::invalid_argument);
}

}  // namespace
}  // namespace korvane::selfplay
