#pragma once

// The network the engine evaluates with, compiled in: the build turns the network file
// (network/nets/default.kvnn unless KORVANE_NETWORK_FILE names another) into a generated
// source that defines these arrays, after checking the file's header, its weight bounds
// and its check word. Nothing is read at run time.

#include <cstdint>

#include "network/network_layout.h"

namespace korvane::network {

// Input-major: the HiddenSize weights of input 0, then those of input 1, ...
alignas(64) extern const std::int16_t EmbeddedInputWeights[InputCount * HiddenSize];
alignas(64) extern const std::int16_t EmbeddedHiddenBiases[HiddenSize];
// One output layer per bucket, bucket 0 first; each the side to move's half first.
alignas(64) extern const std::int16_t EmbeddedOutputWeights[OutputBuckets * 2 * HiddenSize];
extern const std::int32_t EmbeddedOutputBiases[OutputBuckets];

}  // namespace korvane::network
