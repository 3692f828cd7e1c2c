#pragma once

// The integer network file the engine reads (docs/network.md gives the layout byte for
// byte), made from the trainer's float network, and read back for checks.
//
// Quantised, input weights and hidden biases are multiplied by QA, output weights by QB
// and the output bias by QA·QB, each rounded to the nearest integer.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/network/byte_stream.h"
#include "tools/network/float_network.h"

namespace korvane::network {

inline constexpr std::int32_t QuantisedActivationScale = 255;  // QA
inline constexpr std::int32_t QuantisedOutputScale = 64;       // QB
inline constexpr std::uint32_t NetworkFileVersion = 1;

struct QuantisedNetwork {
    int hidden = 0;
    Activation activation = Activation::clipped_relu;
    std::vector<std::int16_t> input_weights;  // input-major, 768·H
    std::vector<std::int16_t> hidden_biases;
    std::vector<std::int16_t> output_weights;  // 2H, the side to move's half first
    std::int32_t output_bias = 0;

    friend bool operator==(const QuantisedNetwork&, const QuantisedNetwork&) = default;
};

// Throws NetworkFileError when a value does not fit its integer (only an unclipped
// network can do that).
QuantisedNetwork quantise(const FloatNetwork& network);

std::vector<std::uint8_t> encode_network(const QuantisedNetwork& network);
// Throws NetworkFileError naming `source` unless the bytes are one whole network file.
QuantisedNetwork decode_network(const std::vector<std::uint8_t>& bytes, const std::string& source);

void write_network_file(const std::string& path, const QuantisedNetwork& network);
QuantisedNetwork read_network_file(const std::string& path);

}  // namespace korvane::network
