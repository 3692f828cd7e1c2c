/*
 * Converts a float network to the engine's integer form and writes it to disk. Quantising copies
 * the shape, then scales the weights and biases group by group, stopping with an exception at the
 * first value beyond its bound. Writing serialises the result in memory before the file is
 * replaced.
 */
#include "tools/network/network_export.h"

#include <cmath>
#include <limits>

#include "tools/network/byte_stream.h"

namespace korvane::network {

namespace {

std::int64_t scaled(float value, double scale, double bound, const char* what) {
    // Rounding comes before the bound test, so the test sees the integer that will be stored. With
    // a scale of 64, 0.1 becomes 6.4 and is stored as 6.
    const double rounded = std::round(double(value) * scale);
    // Written this way round so that a NaN is refused too.
    if (!(std::abs(rounded) <= bound))
        throw NetworkFileError(std::string("quantise: ") + what + " " + std::to_string(value)
                               + " lands beyond +-" + std::to_string(std::int64_t(bound)));
    return std::int64_t(rounded);
}

// The narrowing to 16 bits relies on the caller's bound being at most 32767.
std::vector<std::int16_t> scaled_range(const float* values,
                                       std::size_t count,
                                       double scale,
                                       int bound,
                                       const char* what) {
    std::vector<std::int16_t> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = std::int16_t(scaled(values[i], scale, bound, what));
    return out;
}

}  // namespace

NetworkFile quantise(const FloatNetwork& network) {
    const std::size_t h = std::size_t(network.hidden);
    const std::size_t buckets = std::size_t(network.buckets);
    NetworkFile out;
    out.hidden_size = std::uint32_t(network.hidden);
    out.activation = network.activation;
    out.output_buckets = std::uint32_t(network.buckets);
    out.input_weights = scaled_range(network.input_weights(), InputCount * h, QA, MaxInputWeight,
                                     "an input weight");
    out.hidden_biases =
        scaled_range(network.hidden_biases(), h, QA, MaxInputWeight, "a hidden bias");
    // The float network keeps the buckets' output weights in the file's order, back to back.
    out.output_weights = scaled_range(network.output_weights(0), buckets * 2 * h, QB,
                                      MaxOutputWeight, "an output weight");
    // Biases are appended in bucket order. The bound is symmetric, so -2147483648 is refused
    // although 32 bits could hold it.
    for (int bucket = 0; bucket < network.buckets; ++bucket)
        out.output_biases.push_back(
            std::int32_t(scaled(network.output_bias(bucket), double(QA) * QB,
                                std::numeric_limits<std::int32_t>::max(), "an output bias")));
    return out;
}

void write_network_file(const std::string& path, const NetworkFile& network) {
    const std::string bytes = network.serialise();
    // The serialised string is copied byte for byte into the vector type the file writer takes.
    write_file_atomically(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace korvane::network
