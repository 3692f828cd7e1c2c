#pragma once

// Fitting the win/draw/loss model to the outcomes of games.
//
// The model gives, for a score x (centipawns, side to move's view) and a second input t that
// describes the stage of the game (scaled to about 0.3 .. 1.4),
//
//   win  = 1 / (1 + exp((a(t) - x) / b(t)))
//   loss = 1 / (1 + exp((a(t) + x) / b(t)))
//   draw = 1 - win - loss
//
// with a and b polynomials in t: a(t) is the score at which win and draw are equally likely,
// b(t) how quickly the outcome follows the score. The coefficients are found by maximum
// likelihood over the three outcomes, by Fisher scoring (Newton's method with the expected
// Hessian, which is positive definite however far from the optimum it starts) with a
// Levenberg-Marquardt damping that keeps every step an improvement.
//
// Everything here is pure arithmetic on vectors in memory, summed in the order given, so the
// same samples always give the same coefficients.

#include <array>
#include <cstdint>
#include <vector>

namespace korvane::selfplay {

enum class Outcome : std::uint8_t { loss = 0, draw = 1, win = 2 };

struct WdlSample {
    double score = 0;                 // centipawns, side to move's view
    double stage = 0;                 // the model's second input, already scaled
    Outcome outcome = Outcome::draw;  // for the side to move
};

// Cubic at most; a coefficient of a degree above the one fitted stays 0.
inline constexpr int MaxWdlDegree = 3;

struct WdlPolynomials {
    std::array<double, MaxWdlDegree + 1> a{};  // a(t) = a[0] + a[1] t + a[2] t^2 + a[3] t^3
    std::array<double, MaxWdlDegree + 1> b{};
};

struct WdlProbabilities {
    double win = 0;
    double draw = 0;
    double loss = 0;
};

double polynomial_value(const std::array<double, MaxWdlDegree + 1>& coefficients, double t);

WdlProbabilities wdl_probabilities(const WdlPolynomials& model, double score, double stage);

// The negative log-likelihood of the sample's outcome (natural log); infinite when the model
// gives it no chance at all or is no model (b not positive, or win and loss beyond 1).
double log_loss(const WdlSample& sample, const WdlPolynomials& model);

// The mean of log_loss over the samples; infinite when any is.
double mean_log_loss(const std::vector<WdlSample>& samples, const WdlPolynomials& model);

// The outcome frequencies of the samples: the constant predictor the model must beat.
WdlProbabilities outcome_frequencies(const std::vector<WdlSample>& samples);

double mean_log_loss(const std::vector<WdlSample>& samples, const WdlProbabilities& constant);

// The maximum-likelihood polynomials of degree `degree` (0 .. MaxWdlDegree), raised one degree
// at a time from a constant model, each fit starting from the one below it. Throws
// std::invalid_argument when there are no samples or the degree is out of range.
WdlPolynomials fit_wdl(const std::vector<WdlSample>& samples, int degree);

// Refines `start` (which must give every sample's outcome some chance) keeping the
// coefficients of degrees above `degree` at 0.
WdlPolynomials refine_wdl(const std::vector<WdlSample>& samples, WdlPolynomials start, int degree);

}  // namespace korvane::selfplay
