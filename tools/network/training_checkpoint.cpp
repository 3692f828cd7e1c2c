/*
 * Turns a training state into a flat, self-checking byte string and back, and moves those bytes to
 * and from a file. No field is named in the bytes, so encoder and decoder must handle them in the
 * same order. The encoder writes the current version only, while the decoder accepts the older one
 * as well. It tests the shape and the total length before reading the large arrays, and returns a
 * state only after the check word has matched.
 */
#include "tools/network/training_checkpoint.h"

namespace korvane::network {

namespace {

constexpr char Magic[] = "KVTC";
constexpr std::uint32_t UnbucketedVersion = 1;
constexpr std::uint32_t Version = 2;
constexpr std::uint32_t MaxHidden = 4096;
// The mark, four 32-bit fields, the Adam steps, the best epoch, the best loss and three 64-bit
// counts: 64 bytes, or 68 with the bucket field.
constexpr std::size_t UnbucketedHeaderBytes = 4 + 4 * 4 + 8 + 4 + 8 + 3 * 8;
constexpr std::size_t HeaderBytes = UnbucketedHeaderBytes + 4;

void put_floats(ByteWriter& out, const std::vector<float>& values) {
    for (const float value : values)
        out.put_float(value);
}

std::vector<float> get_floats(ByteReader& in, std::size_t count) {
    std::vector<float> values(count);
    for (float& value : values)
        value = in.get_float();
    return values;
}

}  // namespace

// Only the parameters of `best` are written, not its shape, so it must have the same shape as
// `network`.
std::vector<std::uint8_t> encode_checkpoint(const TrainingCheckpoint& c) {
    std::vector<std::uint8_t> bytes;
    ByteWriter out(bytes);
    out.put_text(Magic);
    out.put(Version, 4);
    out.put(std::uint32_t(c.network.hidden), 4);
    out.put(std::uint32_t(c.network.activation), 4);
    out.put(std::uint32_t(c.network.buckets), 4);
    out.put(std::uint32_t(c.epoch), 4);
    out.put(std::uint64_t(c.adam.steps), 8);
    out.put(std::uint32_t(c.best_epoch), 4);
    out.put_double(c.best_loss);
    out.put(c.seed, 8);
    out.put(c.training_positions, 8);
    out.put(c.held_out_positions, 8);
    put_floats(out, c.network.parameters);
    put_floats(out, c.adam.first);
    put_floats(out, c.adam.second);
    put_floats(out, c.best.parameters);
    out.put_check();
    return bytes;
}

TrainingCheckpoint decode_checkpoint(const std::vector<std::uint8_t>& bytes,
                                     const std::string& source) {
    ByteReader in(bytes, source);
    // sizeof counts the terminating zero of the literal, hence the minus one.
    if (in.get_text(sizeof Magic - 1) != Magic)
        in.fail("not a training checkpoint (no KVTC mark)");
    const std::uint64_t version = in.get(4);
    if (version != Version && version != UnbucketedVersion)
        in.fail("a checkpoint version this program does not read");
    const std::uint32_t hidden = std::uint32_t(in.get(4));
    const std::uint32_t activation = std::uint32_t(in.get(4));
    // For version 1 nothing is read here, so the next read falls on the epoch in both layouts.
    const std::uint32_t buckets = version == UnbucketedVersion ? 1 : std::uint32_t(in.get(4));
    if (hidden == 0 || hidden > MaxHidden || activation > 1 || !is_bucket_count(int(buckets)))
        in.fail("a network shape this program does not train");
    TrainingCheckpoint c;
    c.epoch = int(in.get(4));
    c.adam.steps = in.get_signed(8);
    c.best_epoch = int(in.get(4));
    c.best_loss = in.get_double();
    c.seed = in.get(8);
    c.training_positions = in.get(8);
    c.held_out_positions = in.get(8);
    const std::size_t count = FloatNetwork::parameter_count(int(hidden), int(buckets));
    const std::size_t header = version == UnbucketedVersion ? UnbucketedHeaderBytes : HeaderBytes;
    // Four arrays of 4-byte floats and an 8-byte check word follow the header. With 128 hidden
    // units and 8 buckets, count is 100488 and the file takes 68 + 1607808 + 8 = 1607884 bytes.
    // Comparing first keeps a damaged shape field from causing a large allocation.
    if (bytes.size() != header + 4 * 4 * count + 8)
        in.fail("a file of " + std::to_string(bytes.size()) + " bytes, where a checkpoint of "
                + std::to_string(hidden) + " hidden units and " + std::to_string(buckets)
                + " output buckets takes " + std::to_string(header + 4 * 4 * count + 8));
    c.network = FloatNetwork(int(hidden), Activation(activation), int(buckets));
    // The copy gives `best` its shape; its parameters are replaced below.
    c.best = c.network;
    c.network.parameters = get_floats(in, count);
    c.adam.first = get_floats(in, count);
    c.adam.second = get_floats(in, count);
    c.best.parameters = get_floats(in, count);
    in.expect_check("a check word that does not match its contents");
    in.expect_end("bytes after the check word");
    return c;
}

void write_checkpoint_file(const std::string& path, const TrainingCheckpoint& checkpoint) {
    write_file_atomically(path, encode_checkpoint(checkpoint));
}

TrainingCheckpoint read_checkpoint_file(const std::string& path) {
    // The path doubles as the source name, so a decoding error says which file it concerns.
    return decode_checkpoint(read_whole_file(path), path);
}

}  // namespace korvane::network
