#pragma once

// The network as the trainer holds it, in floats: 768 inputs into `hidden` units per view,
// the side to move's view and the other's concatenated into one output (docs/network.md),
// by the output layer of the bucket the position's men count chooses.
//
// Every parameter lives in one flat vector, in the order of the network file, so the
// optimiser, the clipping and the checkpoints each walk a single array (B buckets):
//   [0, 768·H)                  input weights, input-major (the H weights of input 0, ...)
//   [768·H, 769·H)              hidden biases
//   [769·H, 769·H + B·2H)       output weights, bucket-major, each the side to move's half
//                               first
//   [769·H + B·2H, ... + B)     output biases, one a bucket

#include <cstdint>
#include <vector>

#include "network/features.h"
#include "network/network_layout.h"
#include "tools/network/training_set.h"

namespace korvane::network {

// The activations, the output scale (centipawns per unit of the float output) and the
// weight clip are the engine's, from network_layout.h: the clip is what keeps the exported
// network's integer sums within the engine's types.

struct FloatNetwork {
    int hidden = HiddenSize;
    Activation activation = HiddenActivation;
    int buckets = OutputBuckets;
    std::vector<float> parameters;

    FloatNetwork() = default;
    FloatNetwork(int hidden_units, Activation chosen, int output_buckets)
        : hidden(hidden_units),
          activation(chosen),
          buckets(output_buckets),
          parameters(parameter_count(hidden_units, output_buckets)) {}

    static std::size_t parameter_count(int hidden_units, int output_buckets) {
        const std::size_t h = std::size_t(hidden_units);
        return h * (InputCount + 1) + std::size_t(output_buckets) * (2 * h + 1);
    }
    std::size_t hidden_bias_offset() const { return std::size_t(hidden) * InputCount; }
    std::size_t output_weight_offset(int bucket = 0) const {
        return hidden_bias_offset() + std::size_t(hidden) * (1 + 2 * std::size_t(bucket));
    }
    std::size_t output_bias_offset(int bucket = 0) const {
        return output_weight_offset(buckets) + std::size_t(bucket);
    }
    // Everything before the output biases is clipped to ±WeightClip.
    std::size_t clipped_count() const { return output_bias_offset(); }

    // The bucket whose output layer scores a position of `men` men.
    int bucket_of(int men) const { return output_bucket(men, buckets); }

    const float* input_weights() const { return parameters.data(); }
    const float* hidden_biases() const { return parameters.data() + hidden_bias_offset(); }
    const float* output_weights(int bucket) const {
        return parameters.data() + output_weight_offset(bucket);
    }
    float output_bias(int bucket) const { return parameters[output_bias_offset(bucket)]; }

    friend bool operator==(const FloatNetwork&, const FloatNetwork&) = default;
};

// Weights drawn uniformly from ±1/sqrt(fan-in) (768 for the input layer, 2H for each output
// bucket), biases zero, all from the seed alone.
FloatNetwork initial_network(int hidden, Activation activation, std::uint64_t seed, int buckets);

void clip_weights(FloatNetwork& network);

// The float output o of the network for the position (the score in centipawns is o · 400,
// from the side to move's point of view).
float network_output(const FloatNetwork& network, const TrainingPosition& position);

// The inputs of the two views in the order the network takes them: the side to move's first.
void ordered_views(const TrainingPosition& position, int* us, int* them);

}  // namespace korvane::network
