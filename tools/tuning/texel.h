#pragma once

// Texel's method for an evaluation that is linear in its weights: each position is stored as
// the coefficients of the weights it uses (a sparse row), its game phase and end-game scale,
// the game's result and the search's score; the weights are fitted by gradient descent so
// that sigmoid(K * evaluation) predicts a blend of the result and sigmoid(K * score).
//
// The evaluation of a row, from White's point of view, in centipawns:
//   mg = sum c_i * w_i.mg,  eg = sum c_i * w_i.eg
//   e  = (mg * phase * 128 + eg * (24 - phase) * scale) / (24 * 128)
// which is the engine's own formula without its integer rounding.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvane::tuning {

inline constexpr int MaxPhase = 24;
inline constexpr int FullScale = 128;

struct Weight {
    double mg = 0;
    double eg = 0;
};

struct Coefficient {
    std::uint16_t index;
    std::int16_t value;
};

// A position as the tuner sees it; every value from White's point of view.
struct Row {
    std::uint32_t first = 0;  // its coefficients are set.coefficients[first, first + count)
    std::uint16_t count = 0;
    std::uint8_t phase = 0;
    std::uint8_t scale = FullScale;
    float result = 0.5f;  // 0, 0.5 or 1 for White
    float score = 0;      // the search's score, centipawns
};

struct TuningSet {
    std::vector<Row> rows;
    std::vector<Coefficient> coefficients;

    void add(const std::vector<Coefficient>& row_coefficients,
             int phase,
             int scale,
             double result,
             double score);
    std::size_t size() const { return rows.size(); }
};

double sigmoid(double x);

// The evaluation of one row with the given weights.
double evaluate_row(const TuningSet& set, const Row& row, const std::vector<Weight>& weights);

struct TunerSettings {
    // The share of the game result in the target; the rest is the search's score.
    double result_weight = 0.5;
    double learning_rate = 1.0;
    int batch_size = 16384;
    int max_epochs = 200;
    // Epochs without a better held-out loss before the fit stops.
    int patience = 4;
    int threads = 1;
    std::uint64_t shuffle_seed = 1;
};

// Mean squared error between sigmoid(K * evaluation) and the target, over the whole set.
double mean_loss(const TuningSet& set,
                 const std::vector<Weight>& weights,
                 double k,
                 double result_weight,
                 int threads = 1);

// The gradient of mean_loss with respect to every weight, over rows [begin, end) (the mean is
// taken over those rows).
std::vector<Weight> loss_gradient(const TuningSet& set,
                                  const std::vector<std::uint32_t>& order,
                                  std::size_t begin,
                                  std::size_t end,
                                  const std::vector<Weight>& weights,
                                  double k,
                                  double result_weight,
                                  int threads);

// The K that makes sigmoid(K * evaluation) fit the game results best (result weight 1).
double fit_k(const TuningSet& set, const std::vector<Weight>& weights, int threads);

struct EpochReport {
    int epoch;
    double training_loss;
    double held_out_loss;
    bool best;
};

// Adam on mini-batches; after each epoch the held-out loss decides whether the weights are
// the best so far. Returns the best weights. `report` hears each epoch, `progress` the share
// of the epoch done.
std::vector<Weight> fit_weights(const TuningSet& training,
                                const TuningSet& held_out,
                                std::vector<Weight> weights,
                                double k,
                                const TunerSettings& settings,
                                const std::function<void(const EpochReport&)>& report,
                                const std::function<void(double)>& progress = {});

}  // namespace korvane::tuning
