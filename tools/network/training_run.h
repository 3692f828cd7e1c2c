#pragma once

// A whole training run: epochs of shuffled mini-batches with Adam, the learning rate cut to
// a tenth after the drop epoch, the held-out loss after every epoch, a checkpoint after
// every epoch and the best network by held-out loss kept throughout.
//
// Everything random comes from the seed: the starting weights from the seed itself, the
// order of epoch e from the seed and e alone. A run stopped after any epoch and started
// again with the same command therefore ends with the same network as one never stopped.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/network/network_trainer.h"
#include "tools/network/training_checkpoint.h"
#include "tools/network/training_set.h"

namespace korvane::network {

struct RunSettings {
    TrainerSettings trainer;
    // The engine's shape unless asked otherwise, so that a run's network can be embedded.
    int hidden = HiddenSize;
    Activation activation = HiddenActivation;
    int buckets = OutputBuckets;
    double learning_rate = 0.001;
    int batch_size = 16384;
    int epochs = 30;
    // Epochs after this one run at a tenth of the learning rate.
    int drop_epoch = 20;
    std::uint64_t seed = 1;
    // Where the checkpoint is kept; empty for none.
    std::string checkpoint_directory;
};

struct EpochReport {
    int epoch;
    double rate;
    // The mean loss of the epoch's batches, each taken before its step.
    double training_loss;
    double held_out_loss;
    bool best;
    double positions_per_second;
};

struct RunCallbacks {
    // After each epoch; and once before the first, with epoch 0 and the starting network's
    // held-out loss, when the run does not resume.
    std::function<void(const EpochReport&)> epoch_done;
    // During an epoch: its number, the share of it done and the running training loss.
    std::function<void(int, double, double)> progress;
    // The run resumed from a checkpoint after this epoch.
    std::function<void(int)> resumed;
};

// The checkpoint file of a directory.
std::string checkpoint_path(const std::string& directory);

// The order of the positions in epoch `epoch`: a shuffle drawn from the seed and the epoch.
std::vector<std::uint32_t> epoch_order(std::size_t count, std::uint64_t seed, int epoch);

// Trains on data.training, judging each epoch on data.held_out; resumes from the checkpoint
// directory when it holds a checkpoint of the same run. Returns the state after the last
// epoch. Throws NetworkFileError when the checkpoint cannot be read or belongs to another
// run.
TrainingCheckpoint train_network(const TrainingData& data,
                                 const RunSettings& settings,
                                 const RunCallbacks& callbacks = {});

// The network file of the best network, and beside it FILE.check: `count` held-out
// positions spread evenly over the set, one a line, "FEN;score" with the float network's
// score in centipawns from the side to move's point of view to two decimals.
void export_network(const std::string& path,
                    const FloatNetwork& network,
                    const std::vector<TrainingPosition>& held_out,
                    std::size_t count = 1000);

}  // namespace korvane::network
