// The network file: the reader gives back what the writer wrote, in either version, and it
// and the build's embedding step both refuse a file the engine could not evaluate exactly
// (cut short, altered, of another shape, with a bucket count that does not divide 32, or
// with a weight beyond the bounds the integer sums rely on). The embedded arrays must be
// the configured file's, so a stale generated source fails.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "network/embedded_network.h"
#include "network/network_file.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_directory.h"

namespace korvane {
namespace {

using network::NetworkFile;

std::string read_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// The network the build embedded.
std::string embedded_file_bytes() { return read_bytes(KORVANE_NETWORK_FILE); }

TEST(Fnv1aTest, MatchesThePublishedValues) {
    EXPECT_EQ(network::fnv1a(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(network::fnv1a("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(network::fnv1a("foobar"), 0x85944171f73967e8ull);
}

// Random weights over the whole range the bounds allow. The hidden size is not the
// engine's: the reader takes any shape, for the trainer's networks.
NetworkFile random_file(std::uint32_t hidden, std::uint32_t seed, std::uint32_t buckets = 1) {
    NetworkFile net;
    net.hidden_size = hidden;
    net.activation = network::Activation::squared_clipped_relu;
    net.output_buckets = buckets;
    std::mt19937 random(seed);
    const auto weight = [&](int bound) {
        return std::int16_t(int(random() % (2 * bound + 1)) - bound);
    };
    for (std::uint32_t i = 0; i < network::InputCount * hidden; ++i)
        net.input_weights.push_back(weight(network::MaxInputWeight));
    for (std::uint32_t i = 0; i < hidden; ++i)
        net.hidden_biases.push_back(weight(network::MaxInputWeight));
    for (std::uint32_t i = 0; i < buckets * 2 * hidden; ++i)
        net.output_weights.push_back(weight(network::MaxOutputWeight));
    for (std::uint32_t i = 0; i < buckets; ++i)
        net.output_biases.push_back(-123456 + 1000 * std::int32_t(i));
    return net;
}

std::uint32_t version_of(const std::string& bytes) { return std::uint32_t(std::uint8_t(bytes[4])); }

// One bucket is written as version 1, the file every network was before buckets; more
// buckets need version 2's field.
TEST(NetworkFileTest, ReadsBackWhatItWrote) {
    static_assert(network::HiddenSize != 32);
    for (const auto& [buckets, version] :
         {std::pair<std::uint32_t, std::uint32_t>{1, 1}, {8, 2}, {32, 2}}) {
        const NetworkFile net = random_file(32, 7, buckets);
        const std::string bytes = net.serialise();
        EXPECT_EQ(version_of(bytes), version) << buckets << " buckets";
        EXPECT_EQ(NetworkFile::parse(bytes), net) << buckets << " buckets";
    }
}

// Whatever the byte, and wherever the file ends, the reader refuses the file whole, in
// either version. A network of one hidden unit keeps the sweep short.
TEST(NetworkFileTest, RefusesAFileCutAnywhereOrWithAnyByteChanged) {
    for (const std::uint32_t buckets : {1u, 2u}) {
        const std::string bytes = random_file(1, 8, buckets).serialise();
        for (std::size_t length = 0; length < bytes.size(); ++length)
            EXPECT_THROW(NetworkFile::parse(bytes.substr(0, length)), std::runtime_error)
                << buckets << " buckets, cut to " << length;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            std::string changed = bytes;
            changed[i] = char(changed[i] ^ 0x04);
            EXPECT_THROW(NetworkFile::parse(changed), std::runtime_error)
                << buckets << " buckets, byte " << i;
        }
    }
}

TEST(NetworkFileTest, WritesTheEmbeddedFileByteForByte) {
    const std::string bytes = embedded_file_bytes();
    ASSERT_FALSE(bytes.empty()) << "cannot read " << KORVANE_NETWORK_FILE;
    EXPECT_EQ(NetworkFile::parse(bytes).serialise(), bytes);
}

// A tool reading several files says which one it could not use, and why.
TEST(NetworkFileTest, LoadNamesTheFileItRefuses) {
    test::ScratchDirectory scratch;
    ASSERT_TRUE(scratch.ok());
    std::string bytes = random_file(1, 9).serialise();
    bytes.pop_back();
    scratch.write("short.kvnn", bytes);
    for (const auto& [name, says] :
         {std::pair<std::string, std::string>{"missing.kvnn", "cannot open"},
          {"short.kvnn", "its header asks for"}}) {
        try {
            NetworkFile::load(scratch.path(name));
            ADD_FAILURE() << name << " was read";
        } catch (const std::runtime_error& refusal) {
            const std::string what = refusal.what();
            EXPECT_NE(what.find(name), std::string::npos) << what;
            EXPECT_NE(what.find(says), std::string::npos) << what;
        }
    }
}

// The compiled-in arrays are the file's, header included: a generated source left from
// another file fails here.
TEST(EmbeddedNetworkTest, EqualsTheNetworkFile) {
    const NetworkFile file = NetworkFile::load(KORVANE_NETWORK_FILE);
    ASSERT_EQ(file.hidden_size, std::uint32_t(network::HiddenSize));
    ASSERT_EQ(file.output_buckets, std::uint32_t(network::OutputBuckets));
    EXPECT_EQ(file.activation, network::HiddenActivation);
    const auto same = [](const std::vector<std::int16_t>& expected, const std::int16_t* embedded) {
        return std::equal(expected.begin(), expected.end(), embedded);
    };
    EXPECT_TRUE(same(file.input_weights, network::EmbeddedInputWeights));
    EXPECT_TRUE(same(file.hidden_biases, network::EmbeddedHiddenBiases));
    EXPECT_TRUE(same(file.output_weights, network::EmbeddedOutputWeights));
    EXPECT_TRUE(std::equal(file.output_biases.begin(), file.output_biases.end(),
                           network::EmbeddedOutputBiases));
}

// --- Refusals, by the reader and by the build's embedding step ---

// The embedded file is version 1 while the engine has one bucket (the writer's choice), and
// version 2, four bytes longer, with more.
constexpr std::size_t HiddenAt = 12;
constexpr std::size_t BucketsAt = 20;
constexpr std::size_t InputWeightsAt = network::OutputBuckets == 1 ? 32 : 36;
constexpr std::size_t QAAt = InputWeightsAt - 12;
constexpr std::size_t OutputScaleAt = InputWeightsAt - 4;
constexpr std::size_t BiasesAt = InputWeightsAt + 2 * network::InputCount * network::HiddenSize;
constexpr std::size_t OutputWeightsAt = BiasesAt + 2 * network::HiddenSize;

void put(std::string& bytes, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        bytes[at + std::size_t(i)] = char(value >> (8 * i) & 0xFF);
}

// The check word made to match the altered contents, so that the next check is the one
// that must refuse.
void reseal(std::string& bytes) {
    const std::size_t body = bytes.size() - 8;
    const std::uint64_t check = network::fnv1a(std::string_view(bytes).substr(0, body));
    put(bytes, body, std::uint32_t(check), 4);
    put(bytes, body + 4, std::uint32_t(check >> 32), 4);
}

std::function<void(std::string&)> field(std::size_t at, std::uint32_t value, int width = 4) {
    return [=](std::string& bytes) {
        put(bytes, at, value, width);
        reseal(bytes);
    };
}

// The file as version 2 with `buckets` in its bucket field, the rest unchanged: a version 1
// file gains the field.
void set_bucket_field(std::string& bytes, std::uint32_t buckets) {
    if (version_of(bytes) == network::UnbucketedFileVersion) {
        bytes.insert(BucketsAt, 4, '\0');
        put(bytes, 4, network::NetworkFileVersion, 4);
    }
    put(bytes, BucketsAt, buckets, 4);
    reseal(bytes);
}

std::function<void(std::string&)> bucket_field(std::uint32_t buckets) {
    return [=](std::string& bytes) { set_bucket_field(bytes, buckets); };
}

// The same network with `buckets` copies of its first output layer: a whole file of
// another bucket count.
void rebucket(std::string& bytes, std::uint32_t buckets) {
    NetworkFile net = NetworkFile::parse(bytes);
    const std::size_t layer = 2 * net.hidden_size;
    const std::vector<std::int16_t> weights(net.output_weights.begin(),
                                            net.output_weights.begin() + long(layer));
    const std::int32_t bias = net.output_biases[0];
    net.output_buckets = buckets;
    net.output_weights.clear();
    for (std::uint32_t b = 0; b < buckets; ++b)
        net.output_weights.insert(net.output_weights.end(), weights.begin(), weights.end());
    net.output_biases.assign(buckets, bias);
    bytes = net.serialise();
}

constexpr std::uint32_t OtherBuckets = network::OutputBuckets == 8 ? 4 : 8;

struct AlteredCase {
    std::string name;
    std::function<void(std::string&)> alter;
    // What each refusal says; empty when the file is one it accepts.
    std::string reader_says;
    std::string build_says;
};

void PrintTo(const AlteredCase& c, std::ostream* os) { *os << c.name; }

const AlteredCase AlteredCases[] = {
    {"Empty", [](std::string& b) { b.clear(); }, "shorter than its header", "shorter than"},
    {"HeaderOnly", [](std::string& b) { b.resize(40); }, "its header asks for", "cut short"},
    {"CutShort", [](std::string& b) { b.pop_back(); }, "its header asks for", "cut short"},
    {"OneByteTooMany", [](std::string& b) { b += '\0'; }, "its header asks for", "cut short"},
    {"AlteredWeight", [](std::string& b) { b[1001] = char(b[1001] ^ 0x01); }, "check word",
     "check word"},
    {"AlteredCheckWord", [](std::string& b) { b.back() = char(b.back() ^ 0x80); }, "check word",
     "check word"},
    {"WrongMagic", field(0, 'X', 1), "KVNN", "KVNN"},
    {"Version3", field(4, 3), "the version is 3", "version 3"},
    {"Version0", field(4, 0), "the version is 0", "version 0"},
    // Version 2 with the engine's bucket count is the same network, and both take it.
    {"Version2OfTheSameNetwork", bucket_field(network::OutputBuckets), "", ""},
    {"NoBuckets", bucket_field(0), "bucket count 0 does not divide 32", "0 output buckets"},
    {"ThreeBuckets", bucket_field(3), "bucket count 3 does not divide 32", "3 output buckets"},
    {"SixtyFourBuckets", bucket_field(64), "bucket count 64 does not divide 32",
     "64 output buckets"},
    {"HugeBucketCount", bucket_field(0xFFFFFFFFu), "bucket count 4294967295", "4294967295"},
    // The field alone changed: the file is too short for the buckets it claims.
    {"MoreBucketsThanLayers", bucket_field(OtherBuckets), "its header asks for", "output buckets"},
    // The reader takes any bucket count; the engine is built for one.
    {"OtherBucketCount", [](std::string& b) { rebucket(b, OtherBuckets); }, "", "output buckets"},
    {"OtherInputCount", field(8, 769), "the input count is 769", "769 inputs"},
    {"OtherHiddenSize", field(HiddenAt, 64), "its header asks for", "hidden size 64"},
    // The reader takes either activation; the engine is built for one.
    {"OtherActivation",
     field(16, network::HiddenActivation == network::Activation::clipped_relu ? 1 : 0), "",
     "activation"},
    {"UnknownActivation", field(16, 2), "activation 2 is unknown", "activation 2"},
    {"OtherQA", field(QAAt, 256), "QA is 256", "QA 256"},
    {"OtherOutputScale", field(OutputScaleAt, 100), "output scale is 100", "output 100"},
    {"InputWeightBeyondTheClip", field(InputWeightsAt, 506, 2), "input weight", "input weight"},
    {"NegativeBiasBeyondTheClip", field(BiasesAt + 2, std::uint16_t(-506), 2), "hidden bias",
     "hidden bias"},
    {"OutputWeightBeyondTheClip", field(OutputWeightsAt + 4, 128, 2), "output weight",
     "output weight"},
    {"NegativeOutputWeightBeyondTheClip", field(OutputWeightsAt, std::uint16_t(-128), 2),
     "output weight", "output weight"},
    {"WeightsAtTheClip",
     [](std::string& b) {
         put(b, InputWeightsAt, 505, 2);
         put(b, InputWeightsAt + 2, std::uint16_t(-505), 2);
         put(b, BiasesAt, std::uint16_t(-505), 2);
         put(b, OutputWeightsAt, 127, 2);
         put(b, OutputWeightsAt + 2, std::uint16_t(-127), 2);
         reseal(b);
     },
     "", ""},
};

class AlteredNetworkFileTest : public testing::TestWithParam<AlteredCase> {
protected:
    std::string altered() const {
        std::string bytes = embedded_file_bytes();
        GetParam().alter(bytes);
        return bytes;
    }
};

TEST_P(AlteredNetworkFileTest, TheReaderRefusesWhatTheEngineCouldNotUse) {
    const AlteredCase& c = GetParam();
    const std::string bytes = altered();
    if (c.reader_says.empty()) {
        EXPECT_NO_THROW(NetworkFile::parse(bytes));
        return;
    }
    try {
        NetworkFile::parse(bytes);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& refusal) {
        EXPECT_NE(std::string(refusal.what()).find(c.reader_says), std::string::npos)
            << refusal.what();
    }
}

// Runs the embedding step as the build does and returns its exit status and messages.
struct EmbedRun {
    int status = 0;
    std::string messages;
    std::string source;
};

const std::string LayoutHeader = std::string(KORVANE_SOURCE_DIR) + "/network/network_layout.h";

EmbedRun embed(const test::ScratchDirectory& scratch,
               const std::string& network_file,
               const std::string& layout_header = LayoutHeader) {
    const std::string source_dir = KORVANE_SOURCE_DIR;
    const std::string command = std::string("\"") + KORVANE_CMAKE_COMMAND + "\" -DNETWORK_FILE=\""
                                + network_file + "\" -DLAYOUT_HEADER=\"" + layout_header
                                + "\" -DOUTPUT=\"" + scratch.path("embedded.cpp") + "\" -P \""
                                + source_dir + "/cmake/embed_network.cmake\" > \""
                                + scratch.path("messages") + "\" 2>&1";
    EmbedRun run;
    run.status = std::system(command.c_str());
    run.messages = read_bytes(scratch.path("messages"));
    run.source = read_bytes(scratch.path("embedded.cpp"));
    return run;
}

TEST_P(AlteredNetworkFileTest, TheBuildRefusesToEmbedWhatTheEngineCouldNotUse) {
    const AlteredCase& c = GetParam();
    test::ScratchDirectory scratch;
    ASSERT_TRUE(scratch.ok());
    scratch.write("altered.kvnn", altered());
    const EmbedRun run = embed(scratch, scratch.path("altered.kvnn"));
    if (c.build_says.empty()) {
        EXPECT_EQ(run.status, 0) << run.messages;
        EXPECT_FALSE(run.source.empty());
        return;
    }
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.messages.find(c.build_says), std::string::npos) << run.messages;
    EXPECT_TRUE(run.source.empty()) << "a refused file left a source behind";
}

INSTANTIATE_TEST_SUITE_P(Files,
                         AlteredNetworkFileTest,
                         testing::ValuesIn(AlteredCases),
                         test::CaseName());

// The step writes from the configured file exactly the source this build compiled.
TEST(EmbedNetworkTest, WritesTheSourceTheBuildCompiled) {
    test::ScratchDirectory scratch;
    ASSERT_TRUE(scratch.ok());
    const EmbedRun run = embed(scratch, KORVANE_NETWORK_FILE);
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_EQ(run.source,
              read_bytes(std::string(KORVANE_BINARY_DIR) + "/network/embedded_network.cpp"));
}

// Version 2 moves every block four bytes on; the step must find them all there.
TEST(EmbedNetworkTest, EmbedsAVersion2FileAsTheSameNetwork) {
    test::ScratchDirectory scratch;
    ASSERT_TRUE(scratch.ok());
    // The same name, since the source names the file it came from.
    const std::string name = std::filesystem::path(KORVANE_NETWORK_FILE).filename().string();
    std::string bytes = embedded_file_bytes();
    set_bucket_field(bytes, network::OutputBuckets);
    ASSERT_EQ(version_of(bytes), network::NetworkFileVersion);
    scratch.write(name, bytes);
    const EmbedRun run = embed(scratch, scratch.path(name));
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_EQ(run.source,
              read_bytes(std::string(KORVANE_BINARY_DIR) + "/network/embedded_network.cpp"));
}

// The words of the C++ initialiser that follows `opening` in a generated source.
std::vector<std::int16_t> initialiser_words(const std::string& source, const std::string& opening) {
    const std::size_t begin = source.find(opening);
    const std::size_t end = source.find("};", begin);
    std::vector<std::int16_t> words;
    if (begin == std::string::npos || end == std::string::npos)
        return words;
    const std::string block = source.substr(begin, end - begin);
    for (std::size_t at = block.find("w(0x"); at != std::string::npos;
         at = block.find("w(0x", at + 1))
        words.push_back(std::int16_t(std::stoul(block.substr(at + 4, 4), nullptr, 16)));
    return words;
}

// An engine built for another bucket count embeds every bucket's weights and bias, in the
// file's order; only the layout header tells the step the engine's count.
TEST(EmbedNetworkTest, EmbedsEveryBucketForAnEngineBuiltForThem) {
    test::ScratchDirectory scratch;
    ASSERT_TRUE(scratch.ok());
    std::string layout = read_bytes(LayoutHeader);
    const std::string count_line = "constexpr int OutputBuckets = ";
    const std::size_t at = layout.find(count_line);
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = layout.find(';', at);
    layout.replace(at, end - at, count_line + std::to_string(OtherBuckets));
    scratch.write("network_layout.h", layout);

    std::string bytes = embedded_file_bytes();
    rebucket(bytes, OtherBuckets);
    NetworkFile net = NetworkFile::parse(bytes);
    // Distinct layers, the biases of both signs.
    for (std::size_t i = 0; i < net.output_weights.size(); ++i)
        net.output_weights[i] = std::int16_t(int(i * 7 % 255) - 127);
    std::string biases;
    for (std::uint32_t b = 0; b < OtherBuckets; ++b) {
        net.output_biases[b] = (std::int32_t(b) - 3) * 100003;
        biases += (b == 0 ? "" : ", ") + std::to_string(net.output_biases[b]);
    }
    scratch.write("buckets.kvnn", net.serialise());

    const EmbedRun run =
        embed(scratch, scratch.path("buckets.kvnn"), scratch.path("network_layout.h"));
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_EQ(initialiser_words(run.source, "EmbeddedOutputWeights"), net.output_weights);
    EXPECT_EQ(initialiser_words(run.source, "EmbeddedHiddenBiases"), net.hidden_biases);
    EXPECT_NE(run.source.find("EmbeddedOutputBiases[OutputBuckets] = {" + biases + "};"),
              std::string::npos)
        << "wanted the biases " << biases;
}

}  // namespace
}  // namespace korvane
