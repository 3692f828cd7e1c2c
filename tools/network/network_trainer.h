#pragma once

// The training of the float network: the loss, its gradient over a batch, and Adam.
//
// The prediction for a position is p = sigmoid(K · 400 · o) for the network's output o, and
// its label t = λ · result + (1 − λ) · sigmoid(K · score), both for the side to move; the
// loss is the mean of (p − t)². K turns centipawns into a win expectation, the same K the
// evaluation fitter uses, so the network's centipawns are the engine's.
//
// The forward and backward passes touch only the rows of the active inputs (about 30 of
// 768), and each thread adds its share of a batch into a gradient buffer of its own. The
// buffers are then summed in thread order, every parameter by the same thread that updates
// it, so a run gives the same numbers for the same thread count however the threads are
// scheduled.

#include <cstdint>
#include <vector>

#include "tools/network/float_network.h"
#include "tools/network/training_set.h"
#include "tools/network/worker_pool.h"

namespace korvane::network {

struct TrainerSettings {
    double k = 0.006025;
    // The share of the game result in the label; the rest is the search's score.
    double result_weight = 0.25;
    int threads = 1;
};

// Adam's moment estimates, one per parameter, and the steps taken (for the bias correction).
struct AdamState {
    static constexpr double Beta1 = 0.9;
    static constexpr double Beta2 = 0.999;
    static constexpr double Epsilon = 1e-8;

    std::vector<float> first;
    std::vector<float> second;
    std::int64_t steps = 0;

    friend bool operator==(const AdamState&, const AdamState&) = default;
};

double sigmoid(double x);
double training_label(const TrainingPosition& position, double k, double result_weight);

class NetworkTrainer {
public:
    NetworkTrainer(FloatNetwork network, TrainerSettings settings);
    // Continues from saved moments (a resumed run).
    NetworkTrainer(FloatNetwork network, AdamState adam, TrainerSettings settings);

    // The gradient of the mean loss over positions[order[0]] .. positions[order[count - 1]]
    // with respect to every parameter, into `out`; returns that mean loss.
    double gradient(const TrainingPosition* positions,
                    const std::uint32_t* order,
                    std::size_t count,
                    std::vector<float>& out);
    // One Adam step at `rate` on the batch, followed by the weight clip; returns the batch's
    // mean loss before the step.
    double step(const TrainingPosition* positions,
                const std::uint32_t* order,
                std::size_t count,
                double rate);
    double mean_loss(const std::vector<TrainingPosition>& positions) const;

    const FloatNetwork& network() const { return net; }
    const AdamState& adam_state() const { return adam; }

private:
    FloatNetwork net;
    AdamState adam;
    TrainerSettings settings;
    std::vector<std::vector<float>> parts;
    // Machinery, not state: the loss of a const trainer runs on it too.
    mutable WorkerPool pool;

    // Fills the per-thread gradient buffers for the batch; returns the sum of the losses.
    double accumulate(const TrainingPosition* positions,
                      const std::uint32_t* order,
                      std::size_t count);
    int batch_threads(std::size_t count) const;
};

}  // namespace korvane::network
