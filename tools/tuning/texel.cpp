/*
 * Tunes evaluation weights by gradient descent so that a sigmoid of the evaluation predicts game
 * results. Each position is a sparse row of coefficients into a shared weight vector, and its
 * squared error is measured against a blend of the game result and a stored score. Loss and
 * gradient are computed in parallel over contiguous ranges of rows, with each thread writing only
 * its own slot. The scaling constant K is fitted separately with the weights held fixed, while the
 * weight fit holds K fixed and returns the weights that did best on held-out rows.
 */
#include "tools/tuning/texel.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <thread>

namespace korvane::tuning {

namespace {

// Dividing by both maxima brings the two factors into 0..1. At half phase and full scale they are
// 0.5 and 0.5; at half scale the eg factor falls to 0.25 while mg stays 0.5.
constexpr double PhaseDivisor = double(MaxPhase) * FullScale;

// The factors by which a row's mg and eg sums enter its evaluation.
double mg_factor(const Row& row) { return double(row.phase) * FullScale / PhaseDivisor; }
double eg_factor(const Row& row) {
    return double(MaxPhase - row.phase) * double(row.scale) / PhaseDivisor;
}

// A result weight of 1 uses the game result alone. With weight 0.7, a won game and a score that
// maps to 0.6, the target is 0.7 + 0.3 * 0.6 = 0.88.
double target_of(const Row& row, double k, double result_weight) {
    return result_weight * row.result + (1 - result_weight) * sigmoid(k * row.score);
}

// Runs body(begin, end, thread) over [0, count) cut into `threads` contiguous parts.
void in_parallel(std::size_t count,
                 int threads,
                 const std::function<void(std::size_t, std::size_t, int)>& body) {
    // Small inputs get fewer threads than asked for: 3000 rows allow at most 3000 / 1024 + 1 = 3.
    // The body must therefore accept that some thread numbers are not used.
    threads = std::max(1, std::min<int>(threads, int(count / 1024) + 1));
    if (threads == 1) {
        body(0, count, 0);
        return;
    }
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // Each part ends where the next begins, so every index is covered exactly once. 3001 rows
        // on 3 threads split at 1000 and 2000, and the last part takes the odd row.
        const std::size_t begin = count * std::size_t(t) / std::size_t(threads);
        const std::size_t end = count * std::size_t(t + 1) / std::size_t(threads);
        workers.emplace_back(body, begin, end, t);
    }
    // Joining before the return matters because the bodies capture the caller's local variables by
    // reference.
    for (std::thread& worker : workers)
        worker.join();
}

// A small deterministic generator for the shuffles (SplitMix64).
std::uint64_t next_random(std::uint64_t& state) {
    state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// A Fisher-Yates shuffle from the back. The state is passed by reference and keeps advancing, so
// each epoch gets another order while the same seed repeats the whole sequence.
void shuffle(std::vector<std::uint32_t>& order, std::uint64_t& state) {
    for (std::size_t i = order.size(); i > 1; --i)
        std::swap(order[i - 1], order[next_random(state) % i]);
}

struct Adam {
    static constexpr double Beta1 = 0.9;
    static constexpr double Beta2 = 0.999;
    static constexpr double Epsilon = 1e-8;

    // Running averages of the gradient and of its square, one mg and eg pair for each weight,
    // starting at zero.
    std::vector<Weight> first;
    std::vector<Weight> second;
    int steps = 0;

    explicit Adam(std::size_t size) : first(size), second(size) {}

    void step(std::vector<Weight>& weights, const std::vector<Weight>& gradient, double rate) {
        // Counted before the corrections are computed, since at 0 steps both would be 0 and the
        // update would divide by them.
        ++steps;
        // The averages start at zero and are too small at first. On step 1, m is 0.1 * g and the
        // correction 0.1, which restores g; v is restored to g * g likewise, so the first move is
        // close to the learning rate in size, whatever the gradient.
        const double correction1 = 1 - std::pow(Beta1, steps);
        const double correction2 = 1 - std::pow(Beta2, steps);
        auto update = [&](double& w, double g, double& m, double& v) {
            m = Beta1 * m + (1 - Beta1) * g;
            v = Beta2 * v + (1 - Beta2) * g * g;
            w -= rate * (m / correction1) / (std::sqrt(v / correction2) + Epsilon);
        };
        for (std::size_t i = 0; i < weights.size(); ++i) {
            update(weights[i].mg, gradient[i].mg, first[i].mg, second[i].mg);
            update(weights[i].eg, gradient[i].eg, first[i].eg, second[i].eg);
        }
    }
};

}  // namespace

void TuningSet::add(const std::vector<Coefficient>& row_coefficients,
                    int phase,
                    int scale,
                    double result,
                    double score) {
    Row row;
    // Taken before the insertion below, so it is the offset of this row's first coefficient. Rows
    // keep an offset and not a pointer because the shared array may move as it grows.
    row.first = std::uint32_t(coefficients.size());
    row.count = std::uint16_t(row_coefficients.size());
    // Clamping keeps the factors derived from phase and scale from going negative or above 1.
    row.phase = std::uint8_t(std::clamp(phase, 0, MaxPhase));
    row.scale = std::uint8_t(std::clamp(scale, 0, FullScale));
    row.result = float(result);
    row.score = float(score);
    coefficients.insert(coefficients.end(), row_coefficients.begin(), row_coefficients.end());
    rows.push_back(row);
}

double sigmoid(double x) { return 1 / (1 + std::exp(-x)); }

// A sparse dot product: only the weights that the row names are read, and mg and eg are blended
// after summing.
double evaluate_row(const TuningSet& set, const Row& row, const std::vector<Weight>& weights) {
    double mg = 0;
    double eg = 0;
    const Coefficient* c = set.coefficients.data() + row.first;
    for (int i = 0; i < row.count; ++i) {
        mg += c[i].value * weights[c[i].index].mg;
        eg += c[i].value * weights[c[i].index].eg;
    }
    return mg * mg_factor(row) + eg * eg_factor(row);
}

double mean_loss(const TuningSet& set,
                 const std::vector<Weight>& weights,
                 double k,
                 double result_weight,
                 int threads) {
    if (set.size() == 0)
        return 0;
    // One slot for each requested thread; slots of threads that in_parallel does not start stay 0
    // and leave the total unchanged.
    std::vector<double> sums(std::size_t(std::max(threads, 1)), 0.0);
    in_parallel(set.size(), threads, [&](std::size_t begin, std::size_t end, int t) {
        double sum = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const Row& row = set.rows[i];
            const double error =
                sigmoid(k * evaluate_row(set, row, weights)) - target_of(row, k, result_weight);
            sum += error * error;
        }
        // Written once from a local sum, so the threads do not keep touching neighbouring slots
        // during the loop.
        sums[std::size_t(t)] = sum;
    });
    return std::accumulate(sums.begin(), sums.end(), 0.0) / double(set.size());
}

std::vector<Weight> loss_gradient(const TuningSet& set,
                                  const std::vector<std::uint32_t>& order,
                                  std::size_t begin,
                                  std::size_t end,
                                  const std::vector<Weight>& weights,
                                  double k,
                                  double result_weight,
                                  int threads) {
    // The range must not be empty, as the sums are divided by this count. The batches of
    // fit_weights hold at least one row.
    const std::size_t count = end - begin;
    // Each thread adds into a full-size gradient of its own, because rows in different parts can
    // name the same weight.
    std::vector<std::vector<Weight>> parts(std::size_t(std::max(threads, 1)),
                                           std::vector<Weight>(weights.size()));
    in_parallel(count, threads, [&](std::size_t from, std::size_t to, int t) {
        std::vector<Weight>& part = parts[std::size_t(t)];
        // The range indexes the shuffled order, not the rows themselves, so a batch is a random
        // selection of rows.
        for (std::size_t n = begin + from; n < begin + to; ++n) {
            const Row& row = set.rows[order[n]];
            // The target does not depend on the weights, so only p is differentiated. With p =
            // 0.5, target 1 and k = 0.01 the slope is 2 * -0.5 * 0.25 * 0.01 = -0.0025; Adam
            // subtracts it, which pushes the evaluation up.
            const double p = sigmoid(k * evaluate_row(set, row, weights));
            // d(p - target)^2 / d evaluation
            const double slope = 2 * (p - target_of(row, k, result_weight)) * p * (1 - p) * k;
            // These must be the same factors that evaluate_row applies, or the gradient would no
            // longer belong to the loss.
            const double mg = slope * mg_factor(row);
            const double eg = slope * eg_factor(row);
            const Coefficient* c = set.coefficients.data() + row.first;
            for (int i = 0; i < row.count; ++i) {
                part[c[i].index].mg += mg * c[i].value;
                part[c[i].index].eg += eg * c[i].value;
            }
        }
    });
    // The parts are added in a fixed order, so the result does not depend on timing.
    std::vector<Weight> gradient(weights.size());
    for (const std::vector<Weight>& part : parts) {
        for (std::size_t i = 0; i < gradient.size(); ++i) {
            gradient[i].mg += part[i].mg / double(count);
            gradient[i].eg += part[i].eg / double(count);
        }
    }
    return gradient;
}

// The losses here use a result weight of 1, because k also enters the score part of the target and
// would otherwise move the goal along with the prediction.
double fit_k(const TuningSet& set, const std::vector<Weight>& weights, int threads) {
    // The loss is smooth and has one minimum in K over any sensible range: a golden-section
    // search over K in [0.0001, 0.05] (a pawn then moves the prediction by 0.25 % to 124 %).
    double low = 0.0001;
    double high = 0.05;
    // About 0.618, whose square equals 1 minus itself. That lets one inner point serve again after
    // each cut, so a round costs one new loss.
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    double a = high - ratio * (high - low);
    double b = low + ratio * (high - low);
    double loss_a = mean_loss(set, weights, a, 1.0, threads);
    double loss_b = mean_loss(set, weights, b, 1.0, threads);
    // Each round keeps about 0.618 of the interval, so the width falls from 0.0499 to below 1e-7
    // in 28 rounds.
    while (high - low > 1e-7) {
        // With a single minimum, a lower loss at a rules out everything above b. The old a then
        // becomes the new b, and must be copied before a is recomputed.
        if (loss_a < loss_b) {
            high = b;
            b = a;
            loss_b = loss_a;
            a = high - ratio * (high - low);
            loss_a = mean_loss(set, weights, a, 1.0, threads);
        } else {
            // The mirror case: the minimum is not below a, so the old b becomes the new a. Equal
            // losses end up here too.
            low = a;
            a = b;
            loss_a = loss_b;
            b = low + ratio * (high - low);
            loss_b = mean_loss(set, weights, b, 1.0, threads);
        }
    }
    return (low + high) / 2;
}

std::vector<Weight> fit_weights(const TuningSet& training,
                                const TuningSet& held_out,
                                std::vector<Weight> weights,
                                double k,
                                const TunerSettings& settings,
                                const std::function<void(const EpochReport&)>& report,
                                const std::function<void(double)>& progress) {
    std::vector<std::uint32_t> order(training.size());
    std::iota(order.begin(), order.end(), 0u);
    std::uint64_t random_state = settings.shuffle_seed;
    Adam adam(weights.size());
    std::vector<Weight> best = weights;
    // The starting weights set the mark to beat, so they are returned if no epoch improves on
    // them.
    double best_loss = mean_loss(held_out, weights, k, settings.result_weight, settings.threads);
    int epochs_without_gain = 0;
    // At least 1, since the loop below advances by this amount and would not end with 0.
    const std::size_t batch = std::size_t(std::max(settings.batch_size, 1));
    for (int epoch = 1; epoch <= settings.max_epochs; ++epoch) {
        shuffle(order, random_state);
        for (std::size_t begin = 0; begin < order.size(); begin += batch) {
            // The last batch may be short: 2500 rows in batches of 1000 give 1000, 1000 and 500.
            // The gradient is a mean, so its scale stays the same.
            const std::size_t end = std::min(order.size(), begin + batch);
            // The gradient is complete before step() changes the weights. The Adam averages carry
            // over from batch to batch and across epochs.
            adam.step(weights,
                      loss_gradient(training, order, begin, end, weights, k, settings.result_weight,
                                    settings.threads),
                      settings.learning_rate);
            if (progress)
                progress(double(end) / double(order.size()));
        }
        const double held =
            mean_loss(held_out, weights, k, settings.result_weight, settings.threads);
        const bool improved = held < best_loss;
        if (improved) {
            best_loss = held;
            // A copy, because training goes on changing the weights after the best epoch.
            best = weights;
            epochs_without_gain = 0;
        } else {
            ++epochs_without_gain;
        }
        // Called without a test for emptiness, unlike progress, so the caller must supply a report
        // function.
        report({epoch, mean_loss(training, weights, k, settings.result_weight, settings.threads),
                held, improved});
        // Counts epochs in a row without gain: with patience 3 and the best result at epoch 5,
        // training stops after epoch 8.
        if (epochs_without_gain >= settings.patience)
            break;
    }
    return best;
}

}  // namespace korvane::tuning
