/*
 * Creates, clips and evaluates the trainer's float network, working on its flat parameter vector
 * through the offsets the struct provides. Evaluation first turns a position into two lists of
 * input indices, the side to move's before the other's. It then builds one accumulator per list
 * and sums the activated units against the output weights of the chosen bucket.
 */
#include "tools/network/float_network.h"

#include <algorithm>
#include <cmath>

#include "tools/selfplay/self_play.h"

namespace korvane::network {

namespace {

// Uniform in [-limit, limit) from the top 24 bits, exactly representable in a float.
float uniform(selfplay::SeedRandom& random, float limit) {
    // Zero top bits give unit 0 and a result of -limit; 2^23 gives 0.5 and a result of 0.
    const float unit = float(random.next() >> 40) / float(1 << 24);
    return (2 * unit - 1) * limit;
}

float activate(Activation activation, float a) {
    const float clipped = std::clamp(a, 0.0f, 1.0f);
    return activation == Activation::clipped_relu ? clipped : clipped * clipped;
}

}  // namespace

FloatNetwork initial_network(int hidden, Activation activation, std::uint64_t seed, int buckets) {
    FloatNetwork network(hidden, activation, buckets);
    selfplay::SeedRandom random(seed);
    const float input_limit = 1 / std::sqrt(float(InputCount));
    const float output_limit = 1 / std::sqrt(float(2 * hidden));
    // The vector starts at zero and both loops pass over the biases, which therefore stay zero.
    // The draws come from one generator, so reordering the loops would change the network a seed
    // gives.
    for (std::size_t i = 0; i < network.hidden_bias_offset(); ++i)
        network.parameters[i] = uniform(random, input_limit);
    for (std::size_t i = network.output_weight_offset(); i < network.output_bias_offset(); ++i)
        network.parameters[i] = uniform(random, output_limit);
    return network;
}

void clip_weights(FloatNetwork& network) {
    for (std::size_t i = 0; i < network.clipped_count(); ++i)
        network.parameters[i] = std::clamp(network.parameters[i], -WeightClip, WeightClip);
}

// Both arrays need room for input_count indices.
void ordered_views(const TrainingPosition& position, int* us, int* them) {
    const bool white_to_move = position.side_to_move == white;
    for (int i = 0; i < position.input_count; ++i) {
        const int seen_by_white = position.white_inputs[std::size_t(i)];
        const int seen_by_black = black_view(seen_by_white);
        us[i] = white_to_move ? seen_by_white : seen_by_black;
        them[i] = white_to_move ? seen_by_black : seen_by_white;
    }
}

float network_output(const FloatNetwork& network, const TrainingPosition& position) {
    int views[2][MaxActiveInputs];
    ordered_views(position, views[0], views[1]);
    const std::size_t h = std::size_t(network.hidden);
    // The count of active inputs serves as the men count, one input per man.
    const int bucket = network.bucket_of(position.input_count);
    float output = network.output_bias(bucket);
    std::vector<float> accumulator(h);
    for (int view = 0; view < 2; ++view) {
        // Both views start from the same hidden biases and share the input weights.
        std::copy(network.hidden_biases(), network.hidden_biases() + h, accumulator.begin());
        for (int i = 0; i < position.input_count; ++i) {
            // Rows are H floats long: with H = 256, input 5 starts at element 1280.
            const float* row = network.input_weights() + std::size_t(views[view][i]) * h;
            for (std::size_t j = 0; j < h; ++j)
                accumulator[j] += row[j];
        }
        // View 0 takes the first H weights of the bucket, view 1 the next H.
        const float* out_weights = network.output_weights(bucket) + std::size_t(view) * h;
        for (std::size_t j = 0; j < h; ++j)
            output += activate(network.activation, accumulator[j]) * out_weights[j];
    }
    return output;
}

}  // namespace korvane::network
