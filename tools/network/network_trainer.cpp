/*
 * Computes the squared error of the float network against blended labels, backpropagates it into a
 * gradient, and applies Adam updates. Both gradient() and step() start from accumulate(), which
 * cuts the batch into contiguous slices and lets each worker fill its own buffer in `parts`; they
 * differ in how they reduce those buffers, into the caller's vector or straight into the weights.
 * The evaluation path, mean_loss(), runs the forward half alone and leaves the buffers untouched.
 * The activation is chosen once per slice, so the inner loops are compiled for one activation and
 * hold no branch on it.
 */
#include "tools/network/network_trainer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace korvane::network {

namespace {

// Below this many positions per thread, waking the workers costs more than they save.
constexpr std::size_t MinPositionsPerThread = 256;
// Parameter ranges handed to threads start on multiples of this, so that no two threads
// write into one cache line.
constexpr std::size_t RangeAlignment = 16;
// The gradient sums of a step are made in blocks this long, small enough to stay in the
// first-level cache while every thread's share is added in.
constexpr std::size_t SumBlock = 256;

// A slice ends where the next begins, so the slices meet without gaps or overlap and their lengths
// differ by at most one: 1000 items in 3 parts start at 0, 333 and 666, and the last ends at 1000.
std::size_t slice_begin(std::size_t count, int part, int parts) {
    return count * std::size_t(part) / std::size_t(parts);
}

// Neighbouring ranges round their shared boundary the same way, so they stay disjoint. The final
// boundary is `count` itself, since rounding it down would leave the tail without an update: 100
// parameters in 3 parts are cut at 0, 32, 64 and 100. With few parameters the leading ranges can
// be empty.
std::size_t aligned_slice_begin(std::size_t count, int part, int parts) {
    if (part == parts)
        return count;
    return std::min(count, slice_begin(count, part, parts) / RangeAlignment * RangeAlignment);
}

template <Activation A>
inline float activate(float a) {
    const float clipped = std::min(std::max(a, 0.0f), 1.0f);
    if constexpr (A == Activation::clipped_relu)
        return clipped;
    else
        return clipped * clipped;
}

template <Activation A>
inline float activation_slope(float a) {
    // The slope is zero at 0 and 1 themselves as well as outside them, so a clipped unit passes no
    // gradient back for that position. The squared form at a = 0.5 gives 2 · 0.5 = 1.
    const float inside = a > 0.0f && a < 1.0f ? 1.0f : 0.0f;
    if constexpr (A == Activation::clipped_relu)
        return inside;
    else
        return 2 * a * inside;
}

// Both views' accumulators side by side, the side to move's first, as the output weights
// lie: then the output is one dot product over 2H values.
void accumulate_views(const FloatNetwork& net,
                      const TrainingPosition& position,
                      int (&views)[2][MaxActiveInputs],
                      float* accumulators) {
    const std::size_t h = std::size_t(net.hidden);
    // The indices stay in the caller's `views`, because backward_range needs the same rows again
    // when it hands the gradient back to the input weights.
    ordered_views(position, views[0], views[1]);
    for (int view = 0; view < 2; ++view) {
        float* acc = accumulators + std::size_t(view) * h;
        // Copying the biases overwrites what the previous position left, so one buffer serves a
        // whole slice without being cleared.
        std::copy(net.hidden_biases(), net.hidden_biases() + h, acc);
        for (int i = 0; i < position.input_count; ++i) {
            const float* row = net.input_weights() + std::size_t(views[view][i]) * h;
            for (std::size_t j = 0; j < h; ++j)
                acc[j] += row[j];
        }
    }
}

// Returns the raw output, before any sigmoid; both callers multiply it by k · OutputScale first.
template <Activation A>
float output_of(const FloatNetwork& net, const float* accumulators, int bucket) {
    const std::size_t width = 2 * std::size_t(net.hidden);
    const float* v = net.output_weights(bucket);
    float sum = 0;
    for (std::size_t j = 0; j < width; ++j)
        sum += activate<A>(accumulators[j]) * v[j];
    return sum + net.output_bias(bucket);
}

// The forward and backward pass over positions[order[from..to)], adding each position's
// gradient times `scale` into `g`; returns the sum of the losses. A position's output layer
// is its bucket's alone, so only that bucket's weights and bias take its gradient (its men
// are its active inputs, so the count is at hand).
template <Activation A>
double backward_range(const FloatNetwork& net,
                      const TrainerSettings& settings,
                      const TrainingPosition* positions,
                      const std::uint32_t* order,
                      std::size_t from,
                      std::size_t to,
                      double scale,
                      float* g) {
    const std::size_t h = std::size_t(net.hidden);
    float* input_gradient = g;
    float* bias_gradient = g + net.hidden_bias_offset();
    std::vector<float> accumulators(2 * h);
    std::vector<float> delta(2 * h);
    const double k_output = settings.k * OutputScale;
    int views[2][MaxActiveInputs];
    double loss = 0;
    for (std::size_t n = from; n < to; ++n) {
        const TrainingPosition& position = positions[order[n]];
        const int bucket = net.bucket_of(position.input_count);
        const float* v = net.output_weights(bucket);
        float* output_gradient = g + net.output_weight_offset(bucket);
        accumulate_views(net, position, views, accumulators.data());
        const double p = sigmoid(k_output * output_of<A>(net, accumulators.data(), bucket));
        // The label does not depend on the weights, so only p is differentiated: 2 · error from
        // the square, p(1 − p) from the sigmoid and k_output from its argument. With p = 0.6 and t
        // = 0.5 the loss is 0.01 and the slope is 0.2 · 0.24 = 0.048, times k_output and scale.
        const double error = p - training_label(position, settings.k, settings.result_weight);
        loss += error * error;
        // d(p - t)² / do
        const float slope = float(2 * error * p * (1 - p) * k_output * scale);
        // The bias enters the output with factor 1, so it takes the slope as it is. `scale` is
        // already inside the slope, whereas `loss` stays an unscaled sum that the callers divide.
        g[net.output_bias_offset(bucket)] += slope;
        for (std::size_t j = 0; j < 2 * h; ++j) {
            const float a = accumulators[j];
            output_gradient[j] += slope * activate<A>(a);
            // The derivative with respect to the accumulator before activation. It is assigned,
            // not added, so nothing of the previous position remains; only the sums in `g` run
            // across positions.
            delta[j] = slope * v[j] * activation_slope<A>(a);
        }
        // Both views start from the same hidden biases, so each bias collects the deltas of both
        // halves.
        for (std::size_t j = 0; j < h; ++j)
            bias_gradient[j] += delta[j] + delta[h + j];
        for (int view = 0; view < 2; ++view) {
            const float* d = delta.data() + std::size_t(view) * h;
            for (int i = 0; i < position.input_count; ++i) {
                // An active input adds its row to the accumulator with factor 1, so the row takes
                // the delta unchanged. A row active in both views receives both deltas.
                float* row = input_gradient + std::size_t(views[view][i]) * h;
                for (std::size_t j = 0; j < h; ++j)
                    row[j] += d[j];
            }
        }
    }
    return loss;
}

// The forward half of backward_range, over positions in stored order. It returns a sum, not a
// mean, so that the slices of several threads can simply be added.
template <Activation A>
double loss_range(const FloatNetwork& net,
                  const TrainerSettings& settings,
                  const TrainingPosition* positions,
                  std::size_t from,
                  std::size_t to) {
    std::vector<float> accumulators(2 * std::size_t(net.hidden));
    int views[2][MaxActiveInputs];
    double loss = 0;
    for (std::size_t n = from; n < to; ++n) {
        const int bucket = net.bucket_of(positions[n].input_count);
        accumulate_views(net, positions[n], views, accumulators.data());
        const double p =
            sigmoid(settings.k * OutputScale * output_of<A>(net, accumulators.data(), bucket));
        const double error = p - training_label(positions[n], settings.k, settings.result_weight);
        loss += error * error;
    }
    return loss;
}

}  // namespace

// Far below zero the exponential overflows to infinity and the quotient becomes 0; far above zero
// it vanishes and the result is 1. Neither end yields a NaN.
double sigmoid(double x) { return 1 / (1 + std::exp(-x)); }

// Halving maps a result of 0, 1 or 2 to 0, 0.5 or 1, the range of the sigmoid it is blended with.
// At weight 0.25, a result of 2 with a score of 0 gives 0.25 · 1 + 0.75 · 0.5 = 0.625.
double training_label(const TrainingPosition& position, double k, double result_weight) {
    const double result = double(position.result) / 2;
    return result_weight * result + (1 - result_weight) * sigmoid(k * position.score);
}

// The empty moments fail the size check of the constructor below, which replaces them with zeros
// of the right length.
NetworkTrainer::NetworkTrainer(FloatNetwork network, TrainerSettings chosen)
    : NetworkTrainer(std::move(network), AdamState{}, chosen) {}

NetworkTrainer::NetworkTrainer(FloatNetwork network, AdamState saved, TrainerSettings chosen)
    : net(std::move(network)),
      adam(std::move(saved)),
      settings(chosen),
      pool(std::max(chosen.threads, 1)) {
    // Both moment vectors must match the parameters one for one. If either does not, both are
    // dropped together with the step count, because the bias correction holds only for moments
    // that started from zero at step 0.
    const std::size_t size = net.parameters.size();
    if (adam.first.size() != size || adam.second.size() != size) {
        adam.first.assign(size, 0.0f);
        adam.second.assign(size, 0.0f);
        adam.steps = 0;
    }
    // The same floor of one that the pool was built with. batch_threads relies on it too, as its
    // clamp needs an upper bound of at least 1.
    settings.threads = std::max(settings.threads, 1);
    // Each buffer covers the whole network, so this memory grows with threads times parameters.
    parts.assign(std::size_t(settings.threads), std::vector<float>(size));
}

// 1000 positions give 3 threads if that many are set; 100 positions give 0 by the division and are
// raised to 1.
int NetworkTrainer::batch_threads(std::size_t count) const {
    return int(
        std::clamp<std::size_t>(count / MinPositionsPerThread, 1, std::size_t(settings.threads)));
}

double NetworkTrainer::accumulate(const TrainingPosition* positions,
                                  const std::uint32_t* order,
                                  std::size_t count) {
    const int threads = batch_threads(count);
    // An empty batch would divide by zero here; with the floor of one it gives zero loss and a
    // zero gradient.
    const double scale = 1.0 / double(std::max<std::size_t>(count, 1));
    // One slot per thread lets the workers write without a lock, and adding the slots in order
    // keeps the rounding the same from run to run.
    std::vector<double> losses(std::size_t(threads), 0.0);
    pool.run(threads, [&](int t) {
        std::vector<float>& part = parts[std::size_t(t)];
        std::fill(part.begin(), part.end(), 0.0f);
        const std::size_t from = slice_begin(count, t, threads);
        const std::size_t to = slice_begin(count, t + 1, threads);
        losses[std::size_t(t)] =
            net.activation == Activation::clipped_relu
                ? backward_range<Activation::clipped_relu>(net, settings, positions, order, from,
                                                           to, scale, part.data())
                : backward_range<Activation::squared_clipped_relu>(net, settings, positions, order,
                                                                   from, to, scale, part.data());
    });
    // Buffers of threads that had no share of this batch are stale: zero them for the sums.
    for (std::size_t t = std::size_t(threads); t < parts.size(); ++t)
        std::fill(parts[t].begin(), parts[t].end(), 0.0f);
    return std::accumulate(losses.begin(), losses.end(), 0.0);
}

// Changes neither weights nor moments. The buffers are added in thread order on the calling
// thread, and whatever `out` held before is discarded.
double NetworkTrainer::gradient(const TrainingPosition* positions,
                                const std::uint32_t* order,
                                std::size_t count,
                                std::vector<float>& out) {
    const double loss = accumulate(positions, order, count);
    out.assign(net.parameters.size(), 0.0f);
    for (const std::vector<float>& part : parts) {
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] += part[i];
    }
    return loss / double(std::max<std::size_t>(count, 1));
}

double NetworkTrainer::step(const TrainingPosition* positions,
                            const std::uint32_t* order,
                            std::size_t count,
                            double rate) {
    const double loss = accumulate(positions, order, count);
    // Counted before the corrections are computed: at step 0 both would be 0 and the update would
    // divide by them. At step 1 they are 0.1 and 0.001, which turns the first moment 0.1 · g back
    // into g.
    ++adam.steps;
    const float correction1 = float(1 - std::pow(AdamState::Beta1, double(adam.steps)));
    const float correction2 = float(1 - std::pow(AdamState::Beta2, double(adam.steps)));
    const float beta1 = float(AdamState::Beta1);
    const float beta2 = float(AdamState::Beta2);
    const float epsilon = float(AdamState::Epsilon);
    const float step_size = float(rate);
    const std::size_t size = net.parameters.size();
    // Parameters below this index are held within ±WeightClip after the update; those from it on
    // move freely.
    const std::size_t clipped = net.clipped_count();
    // The work here grows with the parameters, not the batch, so all threads take part even when
    // accumulate() used fewer.
    const int threads = settings.threads;
    pool.run(threads, [&](int t) {
        const std::size_t from = aligned_slice_begin(size, t, threads);
        const std::size_t to = aligned_slice_begin(size, t + 1, threads);
        float sum[SumBlock];
        // Reducing, updating and clipping are finished for one block before the next. A range of
        // 600 parameters goes in widths of 256, 256 and 88.
        for (std::size_t block = from; block < to; block += SumBlock) {
            const std::size_t width = std::min(SumBlock, to - block);
            // The threads' shares are added in thread order, whatever thread sums them.
            std::copy(parts[0].begin() + long(block), parts[0].begin() + long(block + width), sum);
            for (std::size_t p = 1; p < parts.size(); ++p) {
                const float* part = parts[p].data() + block;
                for (std::size_t j = 0; j < width; ++j)
                    sum[j] += part[j];
            }
            float* m = adam.first.data() + block;
            float* s = adam.second.data() + block;
            float* w = net.parameters.data() + block;
            for (std::size_t j = 0; j < width; ++j) {
                // Both moments take in the new gradient before the weight reads them. On the first
                // step from zero moments, a weight therefore moves by about `rate` against the
                // sign of its gradient, whatever the gradient's size.
                m[j] = beta1 * m[j] + (1 - beta1) * sum[j];
                s[j] = beta2 * s[j] + (1 - beta2) * sum[j] * sum[j];
                w[j] -=
                    step_size * (m[j] / correction1) / (std::sqrt(s[j] / correction2) + epsilon);
            }
            // The end may fall before `block`, and then the loop does nothing. With 1000 clipped
            // parameters, the block at 768 is clipped up to 1000 and the block at 1024 not at all.
            const std::size_t clip_end = std::min(block + width, clipped);
            for (std::size_t i = block; i < clip_end; ++i)
                net.parameters[i] = std::clamp(net.parameters[i], -WeightClip, WeightClip);
        }
    });
    return loss / double(std::max<std::size_t>(count, 1));
}

// An empty set returns 0 instead of dividing 0 by 0. Only the per-thread loss slots are written,
// so weights, moments and gradient buffers stay as they were.
double NetworkTrainer::mean_loss(const std::vector<TrainingPosition>& positions) const {
    if (positions.empty())
        return 0;
    const int threads = batch_threads(positions.size());
    std::vector<double> losses(std::size_t(threads), 0.0);
    pool.run(threads, [&](int t) {
        const std::size_t from = slice_begin(positions.size(), t, threads);
        const std::size_t to = slice_begin(positions.size(), t + 1, threads);
        losses[std::size_t(t)] =
            net.activation == Activation::clipped_relu
                ? loss_range<Activation::clipped_relu>(net, settings, positions.data(), from, to)
                : loss_range<Activation::squared_clipped_relu>(net, settings, positions.data(),
                                                               from, to);
    });
    return std::accumulate(losses.begin(), losses.end(), 0.0) / double(positions.size());
}

}  // namespace korvane::network
