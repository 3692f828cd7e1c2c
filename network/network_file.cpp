#include "network/network_file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvane::network {

namespace {

constexpr std::string_view Magic = "KVNN";
constexpr std::size_t HeaderBytes = 32;
constexpr std::size_t CheckBytes = 8;
constexpr std::uint64_t FnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t FnvPrime = 0x100000001b3ull;
// Far beyond any network the engine could evaluate at speed; it only keeps a corrupt size
// field from asking for an absurd amount of memory before the length test refuses it.
constexpr std::uint32_t MaxHiddenSize = 1u << 16;

[[noreturn]] void refuse(const std::string& why) {
    throw std::runtime_error("NetworkFile::parse: " + why);
}

// Reads little-endian fields in order; the caller has checked the length.
class FieldReader {
public:
    explicit FieldReader(std::string_view b) : bytes(b) {}

    std::uint64_t unsigned_field(int width) {
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i)
            value |= std::uint64_t(std::uint8_t(bytes[at + std::size_t(i)])) << (8 * i);
        at += std::size_t(width);
        return value;
    }
    std::int32_t i32() { return std::int32_t(std::uint32_t(unsigned_field(4))); }
    std::int16_t i16() { return std::int16_t(std::uint16_t(unsigned_field(2))); }

    std::vector<std::int16_t> i16_block(std::size_t count, int bound, const char* name) {
        std::vector<std::int16_t> values(count);
        for (std::int16_t& v : values) {
            v = i16();
            if (std::abs(int(v)) > bound)
                refuse(std::string(name) + " holds " + std::to_string(v) + ", beyond +-"
                       + std::to_string(bound));
        }
        return values;
    }

private:
    std::string_view bytes;
    std::size_t at = 0;
};

void put(std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        out += char(value >> (8 * i) & 0xFF);
}

void expect(std::int64_t value, std::int64_t wanted, const char* name) {
    if (value != wanted)
        refuse(std::string(name) + " is " + std::to_string(value) + ", not "
               + std::to_string(wanted));
}

std::size_t file_size(std::uint32_t hidden) {
    const std::size_t h = hidden;
    return HeaderBytes + 2 * (std::size_t(InputCount) * h + h + 2 * h) + 4 + CheckBytes;
}

}  // namespace

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = FnvOffset;
    for (char c : bytes) {
        hash ^= std::uint8_t(c);
        hash *= FnvPrime;
    }
    return hash;
}

NetworkFile NetworkFile::parse(std::string_view bytes) {
    if (bytes.size() < HeaderBytes + CheckBytes)
        refuse("the file is shorter than its header");
    if (bytes.substr(0, Magic.size()) != Magic)
        refuse("the file does not start with KVNN");
    FieldReader read(bytes.substr(Magic.size()));
    expect(std::int64_t(read.unsigned_field(4)), NetworkFileVersion, "the version");
    expect(std::int64_t(read.unsigned_field(4)), InputCount, "the input count");
    NetworkFile net;
    net.hidden_size = std::uint32_t(read.unsigned_field(4));
    if (net.hidden_size == 0 || net.hidden_size > MaxHiddenSize)
        refuse("the hidden size " + std::to_string(net.hidden_size) + " is out of range");
    const std::uint64_t activation = read.unsigned_field(4);
    if (activation > std::uint64_t(Activation::squared_clipped_relu))
        refuse("the activation " + std::to_string(activation) + " is unknown");
    net.activation = Activation(activation);
    expect(read.i32(), QA, "QA");
    expect(read.i32(), QB, "QB");
    expect(read.i32(), OutputScale, "the output scale");

    const std::size_t wanted = file_size(net.hidden_size);
    if (bytes.size() != wanted)
        refuse("the file has " + std::to_string(bytes.size()) + " bytes, its header asks for "
               + std::to_string(wanted));
    const std::string_view body = bytes.substr(0, wanted - CheckBytes);
    if (FieldReader(bytes.substr(body.size())).unsigned_field(8) != fnv1a(body))
        refuse("the check word does not match the contents");

    FieldReader weights(bytes.substr(HeaderBytes));
    const std::size_t h = net.hidden_size;
    net.input_weights = weights.i16_block(InputCount * h, MaxInputWeight, "an input weight");
    net.hidden_biases = weights.i16_block(h, MaxInputWeight, "a hidden bias");
    net.output_weights = weights.i16_block(2 * h, MaxOutputWeight, "an output weight");
    net.output_bias = weights.i32();
    return net;
}

NetworkFile NetworkFile::load(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("NetworkFile::load: cannot open " + path);
    std::ostringstream contents;
    contents << file.rdbuf();
    // A tool that reads several files must be able to say which one it refused.
    try {
        return parse(contents.str());
    } catch (const std::runtime_error& refusal) {
        throw std::runtime_error(path + ": " + refusal.what());
    }
}

std::string NetworkFile::serialise() const {
    std::string out(Magic);
    put(out, NetworkFileVersion, 4);
    put(out, InputCount, 4);
    put(out, hidden_size, 4);
    put(out, std::uint32_t(activation), 4);
    put(out, std::uint32_t(QA), 4);
    put(out, std::uint32_t(QB), 4);
    put(out, std::uint32_t(OutputScale), 4);
    for (const std::vector<std::int16_t>* block : {&input_weights, &hidden_biases, &output_weights})
        for (std::int16_t v : *block)
            put(out, std::uint16_t(v), 2);
    put(out, std::uint32_t(output_bias), 4);
    put(out, fnv1a(out), 8);
    return out;
}

}  // namespace korvane::network
