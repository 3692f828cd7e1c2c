/*
 * Fits the win/draw/loss curves to game outcomes by repeated damped Fisher steps. The fit starts
 * from a constant model and raises the degree one at a time, each round summing a gradient and an
 * information matrix over the samples, solving for a step, and keeping it only if the mean
 * log-loss falls. Models that are not valid score an infinite loss, so the same comparison that
 * measures progress also keeps the fit inside the valid region. The parameter vector holds the
 * coefficients of a first and those of b directly after, a layout shared by the accumulation and
 * the step.
 */
#include "tools/selfplay/wdl_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace korvane::selfplay {

namespace {

// Room for both cubics, 2 * 4 = 8 entries. A fit of lower degree uses only the leading ones: at
// degree 1 they are a[0], a[1], b[0], b[1].
constexpr int MaxParameters = 2 * (MaxWdlDegree + 1);
using Vector = std::array<double, MaxParameters>;
using Matrix = std::array<Vector, MaxParameters>;

// A start every sample gives a chance to: a positive a and b keep win + loss below 1.
constexpr double StartA = 150;
constexpr double StartB = 100;
// Damping starts small (nearly a full Fisher step) and grows tenfold after each failed step.
constexpr double StartDamping = 1e-3;
// From the starting value it takes about fifteen failed steps in a row to get here, and reaching
// it ends both loops of refine_wdl.
constexpr double GiveUpDamping = 1e12;
constexpr int MaxIterations = 200;
// Stop once a step gains less than this in mean log-loss: far below what the held-out
// comparison can tell apart.
constexpr double LossTolerance = 1e-12;
// An outcome the model gives less chance than this adds nothing to the Fisher matrix: its
// term would be 0 / 0.
constexpr double TinyProbability = 1e-15;

// Stands for the loss of an impossible outcome or an invalid model; no such loss can pass the test
// for an improvement.
constexpr double Infinity = std::numeric_limits<double>::infinity();

double sigmoid_of_exponent(double exponent) { return 1 / (1 + std::exp(exponent)); }

double outcome_probability(const WdlProbabilities& p, Outcome outcome) {
    return outcome == Outcome::win ? p.win : outcome == Outcome::loss ? p.loss : p.draw;
}

// The derivatives of win, draw and loss by a and by b, at one sample.
struct OutcomeSlopes {
    std::array<double, 3> by_a{};  // indexed by Outcome
    std::array<double, 3> by_b{};
    std::array<double, 3> probability{};
};

// With f(e) = 1 / (1 + exp(e)), the slope of f is -f * (1 - f), and the chain rule through (a -
// score) / b and (a + score) / b gives the terms below. At score = a the win chance is 0.5 and its
// spread 0.25, so with b = 100 raising a by 1 costs a win chance of 0.0025.
OutcomeSlopes slopes_at(double score, double a, double b) {
    const double win = sigmoid_of_exponent((a - score) / b);
    const double loss = sigmoid_of_exponent((a + score) / b);
    const double win_spread = win * (1 - win);
    const double loss_spread = loss * (1 - loss);
    constexpr int W = int(Outcome::win);
    constexpr int D = int(Outcome::draw);
    constexpr int L = int(Outcome::loss);
    OutcomeSlopes s;
    s.probability[W] = win;
    s.probability[D] = 1 - win - loss;
    s.probability[L] = loss;
    s.by_a[W] = -win_spread / b;
    s.by_b[W] = -win_spread * (score - a) / (b * b);
    s.by_a[L] = -loss_spread / b;
    s.by_b[L] = loss_spread * (score + a) / (b * b);
    // The draw takes what the other two give up.
    s.by_a[D] = -(s.by_a[W] + s.by_a[L]);
    s.by_b[D] = -(s.by_b[W] + s.by_b[L]);
    return s;
}

// The gradient of the log-likelihood and the Fisher information, summed over the samples,
// for the parameters a[0..degree], b[0..degree] in that order.
void accumulate_fisher(const std::vector<WdlSample>& samples,
                       const WdlPolynomials& model,
                       int degree,
                       Vector& gradient,
                       Matrix& fisher) {
    const int terms = degree + 1;
    gradient = {};
    fisher = {};
    for (const WdlSample& sample : samples) {
        const double a = polynomial_value(model.a, sample.stage);
        const double b = polynomial_value(model.b, sample.stage);
        const OutcomeSlopes s = slopes_at(sample.score, a, b);
        // Since a(t) is a sum of a[k] * t^k, the slope by a[k] is the slope by a times t^k; the
        // same holds for b.
        std::array<double, MaxWdlDegree + 1> powers{};
        powers[0] = 1;
        for (int k = 1; k < terms; ++k)
            powers[k] = powers[k - 1] * sample.stage;
        for (int j = 0; j < 3; ++j) {
            const double p = s.probability[j];
            if (p < TinyProbability)
                continue;
            Vector g{};
            for (int k = 0; k < terms; ++k) {
                g[k] = s.by_a[j] * powers[k];
                g[terms + k] = s.by_b[j] * powers[k];
            }
            // The gradient takes only the outcome that happened, as the slope of log p is g / p.
            // The Fisher matrix sums over all three outcomes, each weighted by its chance, which
            // turns (g / p)^2 * p into g * g / p.
            if (j == int(sample.outcome))
                for (int r = 0; r < 2 * terms; ++r)
                    gradient[r] += g[r] / p;
            for (int r = 0; r < 2 * terms; ++r)
                for (int c = 0; c < 2 * terms; ++c)
                    fisher[r][c] += g[r] * g[c] / p;
        }
    }
}

// Solves m x = v by Gaussian elimination with partial pivoting; false when m is singular.
bool solve(Matrix m, Vector v, int n, Vector& x) {
    // The matrix and vector are taken by value and overwritten here, so the caller can solve again
    // from the same gradient with another damping.
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::abs(m[r][col]) > std::abs(m[pivot][col]))
                pivot = r;
        // The pivot is the largest remaining entry of the column, so a zero means the whole rest
        // of the column is zero.
        if (m[pivot][col] == 0)
            return false;
        std::swap(m[col], m[pivot]);
        std::swap(v[col], v[pivot]);
        for (int r = col + 1; r < n; ++r) {
            const double factor = m[r][col] / m[col][col];
            for (int c = col; c < n; ++c)
                m[r][c] -= factor * m[col][c];
            v[r] -= factor * v[col];
        }
    }
    // Back substitution runs from the last row up, because each row needs the x values of the
    // columns to its right.
    for (int r = n - 1; r >= 0; --r) {
        double sum = v[r];
        for (int c = r + 1; c < n; ++c)
            sum -= m[r][c] * x[c];
        x[r] = sum / m[r][r];
    }
    return true;
}

// Works on a copy, so a rejected step leaves the current model untouched. Coefficients above the
// degree are carried over unchanged.
WdlPolynomials stepped(const WdlPolynomials& model, const Vector& step, int degree) {
    WdlPolynomials next = model;
    for (int k = 0; k <= degree; ++k) {
        next.a[k] += step[k];
        next.b[k] += step[degree + 1 + k];
    }
    return next;
}

}  // namespace

// Horner's scheme from the highest power down. Unfitted coefficients are 0 and add nothing: 150 +
// 20t at t = 0.5 passes through 0, 0, 20 and ends at 160.
double polynomial_value(const std::array<double, MaxWdlDegree + 1>& coefficients, double t) {
    double value = 0;
    for (int k = MaxWdlDegree; k >= 0; --k)
        value = value * t + coefficients[k];
    return value;
}

WdlProbabilities wdl_probabilities(const WdlPolynomials& model, double score, double stage) {
    const double a = polynomial_value(model.a, stage);
    const double b = polynomial_value(model.b, stage);
    const double win = sigmoid_of_exponent((a - score) / b);
    const double loss = sigmoid_of_exponent((a + score) / b);
    return {win, 1 - win - loss, loss};
}

double log_loss(const WdlSample& sample, const WdlPolynomials& model) {
    const double b = polynomial_value(model.b, sample.stage);
    const WdlProbabilities p = wdl_probabilities(model, sample.score, sample.stage);
    const double chance = outcome_probability(p, sample.outcome);
    // The negated comparisons also catch NaN. A negative a can make win and loss overlap: a = -50,
    // b = 100 and score 0 give 0.62 for each and a draw chance of about -0.24, which is refused
    // whatever the outcome was.
    if (!(b > 0) || p.draw < 0 || !(chance > 0))
        return Infinity;
    return -std::log(chance);
}

double mean_log_loss(const std::vector<WdlSample>& samples, const WdlPolynomials& model) {
    if (samples.empty())
        return 0;
    double sum = 0;
    for (const WdlSample& sample : samples) {
        sum += log_loss(sample, model);
        if (std::isinf(sum))
            return Infinity;
    }
    return sum / double(samples.size());
}

WdlProbabilities outcome_frequencies(const std::vector<WdlSample>& samples) {
    std::array<double, 3> counts{};
    for (const WdlSample& sample : samples)
        counts[int(sample.outcome)] += 1;
    const double total = double(samples.size());
    if (total == 0)
        return {};
    // The enum numbers loss as 0 and win as 2, while the struct lists win first, hence the
    // reversed indices.
    return {counts[2] / total, counts[1] / total, counts[0] / total};
}

double mean_log_loss(const std::vector<WdlSample>& samples, const WdlProbabilities& constant) {
    if (samples.empty())
        return 0;
    // An outcome with frequency 0 that does occur makes the sum infinite. That cannot happen when
    // the frequencies were taken from these same samples.
    double sum = 0;
    for (const WdlSample& sample : samples)
        sum -= std::log(outcome_probability(constant, sample.outcome));
    return sum / double(samples.size());
}

WdlPolynomials refine_wdl(const std::vector<WdlSample>& samples, WdlPolynomials model, int degree) {
    double loss = mean_log_loss(samples, model);
    double damping = StartDamping;
    const int parameters = 2 * (degree + 1);
    // The matrix is built once for each accepted model; the inner loop reuses it and changes only
    // the damping.
    for (int iteration = 0; iteration < MaxIterations && damping < GiveUpDamping; ++iteration) {
        Vector gradient;
        Matrix fisher;
        accumulate_fisher(samples, model, degree, gradient, fisher);
        // Damped steps until one lowers the loss (or the damping gives up).
        while (damping < GiveUpDamping) {
            Matrix damped = fisher;
            // Scaling each diagonal entry by its own size makes the damping independent of the
            // units of a parameter. An entry of 4 becomes 4.004 at damping 0.001 and 44 at damping
            // 10, which shortens the step.
            for (int i = 0; i < parameters; ++i)
                damped[i][i] += damping * fisher[i][i];
            Vector step{};
            if (solve(damped, gradient, parameters, step)) {
                const WdlPolynomials next = stepped(model, step, degree);
                const double next_loss = mean_log_loss(samples, next);
                // The strict comparison rejects infinite and NaN losses too, so an accepted model
                // always lowers the loss.
                if (next_loss < loss) {
                    const double gain = loss - next_loss;
                    model = next;
                    loss = next_loss;
                    // Success relaxes the damping tenfold, down to 1e-6 at the least, so that
                    // later steps come closer to full ones.
                    damping = std::max(damping / 10, StartDamping * 1e-3);
                    if (gain < LossTolerance)
                        return model;
                    break;
                }
            }
            // Reached both when the matrix is singular and when the step did not help.
            damping *= 10;
        }
    }
    return model;
}

WdlPolynomials fit_wdl(const std::vector<WdlSample>& samples, int degree) {
    if (samples.empty())
        throw std::invalid_argument("fit_wdl: no samples to fit");
    // The degree sets how far the fixed-size arrays are indexed, so it is checked before any
    // fitting.
    if (degree < 0 || degree > MaxWdlDegree)
        throw std::invalid_argument("fit_wdl: degree " + std::to_string(degree) + " is outside 0.."
                                    + std::to_string(MaxWdlDegree));
    WdlPolynomials model;
    model.a[0] = StartA;
    model.b[0] = StartB;
    // The newly freed coefficients start at 0, so each round begins at the loss of the previous
    // one and can only match or lower it.
    for (int d = 0; d <= degree; ++d)
        model = refine_wdl(samples, model, d);
    return model;
}

}  // namespace korvane::selfplay
