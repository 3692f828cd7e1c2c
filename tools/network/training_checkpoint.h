#pragma once

// The state of a training run after a whole epoch, enough to carry on as if it had never
// stopped: the float network, Adam's moments and step count, and the best network by
// held-out loss so far. A checkpoint also names the seed and the numbers of positions it
// was trained on, so that a run on other data or with another seed does not resume it.
//
// Layout, little-endian:
//   "KVTC", u32 version 2, u32 hidden, u32 activation, u32 output buckets B, u32 epoch,
//   i64 Adam steps, u32 best epoch, f64 best held-out loss, u64 seed, u64 training
//   positions, u64 held-out positions, then f32 × (769·H + B·(2H + 1)) each for the network,
//   Adam's first and second moments and the best network, and a u64 FNV-1a check of every
//   byte before it. Version 1, written before output buckets, lacks the bucket field and is
//   read as one bucket.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/network/byte_stream.h"
#include "tools/network/float_network.h"
#include "tools/network/network_trainer.h"

namespace korvane::network {

struct TrainingCheckpoint {
    int epoch = 0;
    FloatNetwork network;
    AdamState adam;
    int best_epoch = 0;
    double best_loss = 0;
    FloatNetwork best;
    std::uint64_t seed = 0;
    std::uint64_t training_positions = 0;
    std::uint64_t held_out_positions = 0;

    friend bool operator==(const TrainingCheckpoint&, const TrainingCheckpoint&) = default;
};

std::vector<std::uint8_t> encode_checkpoint(const TrainingCheckpoint& checkpoint);
// Throws NetworkFileError naming `source` unless the bytes are one whole checkpoint.
TrainingCheckpoint decode_checkpoint(const std::vector<std::uint8_t>& bytes,
                                     const std::string& source);

void write_checkpoint_file(const std::string& path, const TrainingCheckpoint& checkpoint);
TrainingCheckpoint read_checkpoint_file(const std::string& path);

}  // namespace korvane::network
