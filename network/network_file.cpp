/*
 * Converts networks between memory and a binary format of little-endian header fields, weight
 * blocks in a fixed order and a closing check word. Parsing verifies the header, then the exact
 * length, then the check word, and only then allocates and reads the weights, so the field reader
 * can go without bounds tests. Refusals are thrown as runtime_error with the reason, and load puts
 * the path in front. Writing mirrors the parse order, so a change to the layout has to be made on
 * both sides and in file_size.
 */
#include "network/network_file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvane::network {

namespace {

constexpr std::string_view Magic = "KVNN";
// Version 2's header has the bucket count besides version 1's fields.
constexpr std::size_t UnbucketedHeaderBytes = 32;
constexpr std::size_t HeaderBytes = UnbucketedHeaderBytes + 4;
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
        // The first byte is the lowest: 2C 01 00 00 gives 0x2C + (0x01 << 8) = 300. Without the
        // cast to uint8_t, a negative char would be sign-extended and set all the higher bits.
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
            // Taken in int, where even -32768 has a positive counterpart.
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

// Appends the low `width` bytes, lowest first. Signed values are passed through the unsigned type
// of their width and come back unchanged through i16 and i32.
void put(std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        out += char(value >> (8 * i) & 0xFF);
}

void expect(std::int64_t value, std::int64_t wanted, const char* name) {
    if (value != wanted)
        refuse(std::string(name) + " is " + std::to_string(value) + ", not "
               + std::to_string(wanted));
}

std::size_t header_bytes(std::uint32_t version) {
    return version == UnbucketedFileVersion ? UnbucketedHeaderBytes : HeaderBytes;
}

// The exact length a header implies. Version 1 with 256 hidden units and one bucket gives 32 + 2 *
// (196608 + 256 + 512) + 4 + 8 = 394796 bytes.
std::size_t file_size(std::uint32_t version, std::uint32_t hidden, std::uint32_t buckets) {
    const std::size_t h = hidden;
    const std::size_t b = buckets;
    return header_bytes(version) + 2 * (std::size_t(InputCount) * h + h + b * 2 * h) + 4 * b
           + CheckBytes;
}

}  // namespace

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = FnvOffset;
    for (char c : bytes) {
        // The cast gives the same hash whether char is signed or not; the multiplication is meant
        // to wrap modulo 2^64.
        hash ^= std::uint8_t(c);
        hash *= FnvPrime;
    }
    return hash;
}

NetworkFile NetworkFile::parse(std::string_view bytes) {
    // Version 1's header and the check word: enough to read version 2's header as well.
    if (bytes.size() < UnbucketedHeaderBytes + CheckBytes)
        refuse("the file is shorter than its header");
    if (bytes.substr(0, Magic.size()) != Magic)
        refuse("the file does not start with KVNN");
    FieldReader read(bytes.substr(Magic.size()));
    const std::uint32_t version = std::uint32_t(read.unsigned_field(4));
    if (version != UnbucketedFileVersion && version != NetworkFileVersion)
        refuse("the version is " + std::to_string(version) + ", not 1 or 2");
    expect(std::int64_t(read.unsigned_field(4)), InputCount, "the input count");
    NetworkFile net;
    net.hidden_size = std::uint32_t(read.unsigned_field(4));
    if (net.hidden_size == 0 || net.hidden_size > MaxHiddenSize)
        refuse("the hidden size " + std::to_string(net.hidden_size) + " is out of range");
    const std::uint64_t activation = read.unsigned_field(4);
    // Compared before the conversion to the enum, and relies on squared_clipped_relu having the
    // highest value.
    if (activation > std::uint64_t(Activation::squared_clipped_relu))
        refuse("the activation " + std::to_string(activation) + " is unknown");
    net.activation = Activation(activation);
    // Version 1 has no such field, and reading one would consume QA instead.
    net.output_buckets =
        version == UnbucketedFileVersion ? 1 : std::uint32_t(read.unsigned_field(4));
    if (!is_bucket_count(int(net.output_buckets)))
        refuse("the output bucket count " + std::to_string(net.output_buckets)
               + " does not divide 32");
    // The engine's arithmetic has these three compiled in, so weights made for other values would
    // give wrong scores.
    expect(read.i32(), QA, "QA");
    expect(read.i32(), QB, "QB");
    expect(read.i32(), OutputScale, "the output scale");

    const std::size_t wanted = file_size(version, net.hidden_size, net.output_buckets);
    // Equality refuses both truncated files and trailing bytes, and everything read below depends
    // on it.
    if (bytes.size() != wanted)
        refuse("the file has " + std::to_string(bytes.size()) + " bytes, its header asks for "
               + std::to_string(wanted));
    const std::string_view body = bytes.substr(0, wanted - CheckBytes);
    if (FieldReader(bytes.substr(body.size())).unsigned_field(8) != fnv1a(body))
        refuse("the check word does not match the contents");

    // A second reader, placed by the header's full length from the start of the file, whereas the
    // first one began after the magic.
    FieldReader weights(bytes.substr(header_bytes(version)));
    const std::size_t h = net.hidden_size;
    const std::size_t b = net.output_buckets;
    net.input_weights = weights.i16_block(InputCount * h, MaxInputWeight, "an input weight");
    net.hidden_biases = weights.i16_block(h, MaxInputWeight, "a hidden bias");
    net.output_weights = weights.i16_block(b * 2 * h, MaxOutputWeight, "an output weight");
    net.output_biases.resize(b);
    // Output biases use the full 32 bits, so they have no bound to test.
    for (std::int32_t& bias : net.output_biases)
        bias = weights.i32();
    return net;
}

NetworkFile NetworkFile::load(const std::string& path) {
    // Binary mode keeps the platform from translating line-end bytes inside the weights.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("NetworkFile::load: cannot open " + path);
    std::ostringstream contents;
    // An empty file leaves the string empty, and parse then refuses it as too short.
    contents << file.rdbuf();
    // A tool that reads several files must be able to say which one it refused.
    try {
        return parse(contents.str());
    } catch (const std::runtime_error& refusal) {
        throw std::runtime_error(path + ": " + refusal.what());
    }
}

std::string NetworkFile::serialise() const {
    // One bucket is always written as version 1, so a version 2 file with a single bucket comes
    // back four bytes shorter after parse and serialise.
    const bool bucketed = output_buckets != 1;
    std::string out(Magic);
    put(out, bucketed ? NetworkFileVersion : UnbucketedFileVersion, 4);
    put(out, InputCount, 4);
    put(out, hidden_size, 4);
    put(out, std::uint32_t(activation), 4);
    if (bucketed)
        put(out, output_buckets, 4);
    put(out, std::uint32_t(QA), 4);
    put(out, std::uint32_t(QB), 4);
    put(out, std::uint32_t(OutputScale), 4);
    for (const std::vector<std::int16_t>* block : {&input_weights, &hidden_biases, &output_weights})
        for (std::int16_t v : *block)
            put(out, std::uint16_t(v), 2);
    for (std::int32_t bias : output_biases)
        put(out, std::uint32_t(bias), 4);
    // The hash is computed before put appends anything, so it covers the magic, header and weights
    // but not itself, just as parse checks it.
    put(out, fnv1a(out), 8);
    return out;
}

}  // namespace korvane::network
