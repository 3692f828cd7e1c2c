/*
 * Turns a float network into 16-bit weights with a 32-bit output bias, and defines how that
 * integer network is laid out as bytes. Encoding and decoding walk the same sequence: header
 * fields, input weights, hidden biases, output weights, output bias. Decoding checks the header
 * first, because the hidden size found there decides how many values follow. The path-based
 * functions at the end join these steps to the file helpers.
 */
#include "tools/network/network_file.h"

#include <cmath>
#include <limits>

namespace korvane::network {

namespace {

constexpr char Magic[] = "KVNN";
// The largest hidden layer a file may claim; far beyond any network the engine plays, it
// keeps a damaged header from asking for gigabytes.
constexpr std::uint32_t MaxHidden = 4096;

template <typename Integer>
Integer scaled(float value, double scale, const char* what) {
    const double rounded = std::round(double(value) * scale);
    // The test is negated so that a NaN, which fails both comparisons, is refused. It looks at the
    // rounded value: 128.5 at scale 255 is 32767.5, rounds to 32768 and does not fit 16 bits,
    // while 128 gives 32640 and passes.
    if (!(rounded >= double(std::numeric_limits<Integer>::min())
          && rounded <= double(std::numeric_limits<Integer>::max())))
        throw NetworkFileError(std::string("quantise: ") + what + " " + std::to_string(value)
                               + " does not fit its integer");
    return Integer(rounded);
}

template <typename Integer>
std::vector<Integer> scaled_range(const float* values,
                                  std::size_t count,
                                  double scale,
                                  const char* what) {
    std::vector<Integer> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = scaled<Integer>(values[i], scale, what);
    return out;
}

// Values go out as two's complement, low byte first: -2 becomes 0xFFFE, stored as FE FF.
void put_all(ByteWriter& out, const std::vector<std::int16_t>& values) {
    for (const std::int16_t value : values)
        out.put(std::uint16_t(value), 2);
}

// The signed read extends the top bit again, so FE FF comes back as -2. The vector is allocated at
// full size before a byte is read, so the count must have been checked by then.
std::vector<std::int16_t> get_all(ByteReader& in, std::size_t count) {
    std::vector<std::int16_t> values(count);
    for (std::int16_t& value : values)
        value = std::int16_t(in.get_signed(2));
    return values;
}

// Both sides are widened to 64 bits, so unsigned and signed header fields share one comparison.
void expect_field(ByteReader& in, std::int64_t value, std::int64_t expected, const char* name) {
    if (value != expected)
        in.fail(std::string(name) + " " + std::to_string(value) + " where "
                + std::to_string(expected) + " is expected");
}

}  // namespace

QuantisedNetwork quantise(const FloatNetwork& network) {
    const std::size_t h = std::size_t(network.hidden);
    // The scales are held as doubles and their product, 16320, is the scale of the output bias:
    // the bias is added to sums of activations scaled by 255 times weights scaled by 64.
    const double qa = QuantisedActivationScale;
    const double qb = QuantisedOutputScale;
    QuantisedNetwork out;
    out.hidden = network.hidden;
    out.activation = network.activation;
    out.input_weights =
        scaled_range<std::int16_t>(network.input_weights(), InputCount * h, qa, "an input weight");
    out.hidden_biases = scaled_range<std::int16_t>(network.hidden_biases(), h, qa, "a hidden bias");
    out.output_weights =
        scaled_range<std::int16_t>(network.output_weights(), 2 * h, qb, "an output weight");
    out.output_bias = scaled<std::int32_t>(network.output_bias(), qa * qb, "the output bias");
    return out;
}

std::vector<std::uint8_t> encode_network(const QuantisedNetwork& network) {
    ByteWriter out;
    out.put_text(Magic);
    // From here the order and widths are the file format: a field moved or resized here must
    // change in decode_network too, and calls for a new version number.
    out.put(NetworkFileVersion, 4);
    out.put(InputCount, 4);
    out.put(std::uint32_t(network.hidden), 4);
    out.put(std::uint32_t(network.activation), 4);
    out.put(std::uint32_t(QuantisedActivationScale), 4);
    out.put(std::uint32_t(QuantisedOutputScale), 4);
    out.put(std::uint32_t(OutputScale), 4);
    put_all(out, network.input_weights);
    put_all(out, network.hidden_biases);
    put_all(out, network.output_weights);
    out.put(std::uint32_t(network.output_bias), 4);
    out.put_check();
    return out.out;
}

QuantisedNetwork decode_network(const std::vector<std::uint8_t>& bytes, const std::string& source) {
    ByteReader in(bytes, source);
    if (!in.get_text(Magic))
        in.fail("not a network file (no KVNN mark)");
    expect_field(in, std::int64_t(in.get(4)), NetworkFileVersion, "version");
    expect_field(in, std::int64_t(in.get(4)), InputCount, "input count");
    QuantisedNetwork network;
    const std::uint32_t hidden = std::uint32_t(in.get(4));
    // Zero is refused along with sizes above the limit, before the value is used to compute a
    // length or allocate.
    if (hidden == 0 || hidden > MaxHidden)
        in.fail("a hidden layer of " + std::to_string(hidden) + " units");
    network.hidden = int(hidden);
    const std::uint32_t activation = std::uint32_t(in.get(4));
    // Tested before the cast, so a number above 1 never becomes an enum value.
    if (activation > 1)
        in.fail("unknown activation " + std::to_string(activation));
    network.activation = Activation(activation);
    // The stored weights were multiplied by these scales, so a file made with others would have
    // its integers misread.
    expect_field(in, in.get_signed(4), QuantisedActivationScale, "QA");
    expect_field(in, in.get_signed(4), QuantisedOutputScale, "QB");
    expect_field(in, in.get_signed(4), std::int64_t(OutputScale), "output scale");
    // The size follows from the header: check it before reading, so that a file cut short
    // is named as such rather than as a bad check word.
    const std::size_t body = 2 * (std::size_t(InputCount) * hidden + 3 * std::size_t(hidden)) + 4;
    // Two bytes go to each weight and hidden bias, four to the output bias and eight to the check
    // word. With 768 inputs and H = 256, body is 2 * (196608 + 768) + 4 = 394756, so 394764 bytes
    // must remain. Testing for equality refuses surplus bytes as well as missing ones. The message
    // adds the header bytes already read to give the whole file's size.
    if (in.remaining() != body + 8)
        in.fail("a file of " + std::to_string(bytes.size()) + " bytes, where a network of "
                + std::to_string(hidden) + " hidden units takes "
                + std::to_string(bytes.size() - in.remaining() + body + 8));
    network.input_weights = get_all(in, std::size_t(InputCount) * hidden);
    network.hidden_biases = get_all(in, hidden);
    network.output_weights = get_all(in, 2 * std::size_t(hidden));
    network.output_bias = std::int32_t(in.get_signed(4));
    in.expect_check_and_end();
    return network;
}

void write_network_file(const std::string& path, const QuantisedNetwork& network) {
    // Encoding finishes in memory before the file is touched.
    write_file_atomically(path, encode_network(network));
}

QuantisedNetwork read_network_file(const std::string& path) {
    // The path is also the source name that decoding errors carry.
    return decode_network(read_whole_file(path), path);
}

}  // namespace korvane::network
