#pragma once

// Random inputs for the trainer's tests: positions need not be legal chess for the network's
// arithmetic, only distinct inputs of the right range, and networks with weights large
// enough that the activations reach both ends of their clip.

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "tools/network/float_network.h"
#include "tools/network/training_set.h"

namespace korvane::test {

inline std::vector<network::TrainingPosition> random_positions(int count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<network::TrainingPosition> positions(static_cast<std::size_t>(count));
    std::vector<std::uint16_t> inputs(network::InputCount);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        inputs[i] = std::uint16_t(i);
    for (network::TrainingPosition& p : positions) {
        std::shuffle(inputs.begin(), inputs.end(), random);
        p.input_count =
            std::uint8_t(std::uniform_int_distribution<int>(2, network::MaxActiveInputs)(random));
        std::copy(inputs.begin(), inputs.begin() + p.input_count, p.white_inputs.begin());
        p.side_to_move = std::uint8_t(random() % 2);
        p.result = std::uint8_t(random() % 3);
        p.score = std::int16_t(std::uniform_int_distribution<int>(-800, 800)(random));
    }
    return positions;
}

inline network::FloatNetwork random_network(int hidden,
                                            network::Activation activation,
                                            std::uint32_t seed,
                                            int buckets = 1) {
    std::mt19937 random(seed);
    network::FloatNetwork net(hidden, activation, buckets);
    std::uniform_real_distribution<float> input(-0.15f, 0.2f);
    std::uniform_real_distribution<float> output(-1.5f, 1.5f);
    for (std::size_t i = 0; i < net.output_weight_offset(); ++i)
        net.parameters[i] = input(random);
    for (std::size_t i = net.output_weight_offset(); i < net.parameters.size(); ++i)
        net.parameters[i] = output(random);
    return net;
}

}  // namespace korvane::test
