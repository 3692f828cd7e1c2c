#pragma once

// The network file, as the trainer writes it and the build embeds it. All numbers are
// little-endian whatever the machine:
//
//     4 bytes       magic "KVNN"
//     u32           version, 1 or 2
//     u32           inputs, 768
//     u32           hidden size H
//     u32           activation: 0 clipped ReLU, 1 squared clipped ReLU
//     u32           output buckets B, a divisor of 32 (version 2 only; version 1 has B = 1)
//     i32 x 3       QA 255, QB 64, output scale 400
//     i16 x 768*H   input weights, input-major
//     i16 x H       hidden biases
//     i16 x B*2H    output weights, bucket by bucket, each the side to move's half first
//     i32 x B       output biases
//     u64           FNV-1a (64 bits) of every byte before it
//
// The writer writes version 1 for one bucket, so a network without buckets gives the same
// bytes as before they existed, and version 2 otherwise.
//
// The engine itself never reads a file: the build checks and embeds one. This reader serves
// the tests and tools (the trainer among them), which compare the embedded network with its
// file and make files of their own. It refuses a file that is cut short, too long, altered
// (the check word), of another format or scale, with a bucket count that does not divide
// 32, or with a weight beyond the bounds the engine's sums rely on. It takes any hidden
// size, either activation and any bucket count: the trainer makes networks of other shapes
// than the engine's, and the embedding step is what insists on HiddenSize,
// HiddenActivation and OutputBuckets.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "network/network_layout.h"

namespace korvane::network {

// The version without the bucket field, and the one with it.
inline constexpr std::uint32_t UnbucketedFileVersion = 1;
inline constexpr std::uint32_t NetworkFileVersion = 2;

std::uint64_t fnv1a(std::string_view bytes);

struct NetworkFile {
    std::uint32_t hidden_size = HiddenSize;
    Activation activation = HiddenActivation;
    std::uint32_t output_buckets = OutputBuckets;
    std::vector<std::int16_t> input_weights;
    std::vector<std::int16_t> hidden_biases;
    // Bucket-major: bucket b's 2H weights start at b * 2H.
    std::vector<std::int16_t> output_weights;
    std::vector<std::int32_t> output_biases;

    // Throw std::runtime_error, saying what is wrong, for a file the engine could not use.
    static NetworkFile parse(std::string_view bytes);
    // As parse, the refusal naming the file.
    static NetworkFile load(const std::string& path);
    // The file's bytes, check word included. The arrays must have the sizes hidden_size and
    // output_buckets ask.
    std::string serialise() const;

    friend bool operator==(const NetworkFile&, const NetworkFile&) = default;
};

}  // namespace korvane::network
