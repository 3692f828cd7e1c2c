/*
 * Carries a training run from its first or resumed epoch to the last, and writes a trained network
 * out with sample scores. train_network reads a saved state or builds one with fresh_run, and
 * gives its weights and Adam state to a NetworkTrainer. Each epoch then goes through train_epoch,
 * is judged on the held-out positions and is copied back from the trainer into the state before
 * that is saved. The TrainingCheckpoint thus carries all progress between epochs; the shuffle and
 * the learning rate are worked out again from the settings and the epoch number.
 */
#include "tools/network/training_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "tools/network/network_export.h"
#include "tools/selfplay/self_play.h"

namespace korvane::network {

namespace {

// Progress is reported about this often: often enough to watch, rarely enough to cost
// nothing.
constexpr double ProgressSeconds = 0.25;
constexpr double RateDrop = 0.1;

// The golden-ratio step of SplitMix64, spreading the epochs' streams far apart.
constexpr std::uint64_t EpochStride = 0x9e3779b97f4a7c15ULL;

// The untrained network is also the first best one, so an epoch has to beat its held-out loss to
// replace it.
TrainingCheckpoint fresh_run(const TrainingData& data, const RunSettings& settings) {
    TrainingCheckpoint state;
    state.network =
        initial_network(settings.hidden, settings.activation, settings.seed, settings.buckets);
    state.best = state.network;
    state.best_loss = NetworkTrainer(state.network, settings.trainer).mean_loss(data.held_out);
    state.seed = settings.seed;
    state.training_positions = data.training.size();
    state.held_out_positions = data.held_out.size();
    return state;
}

// Names the first difference only, going from the network's shape to the seed and the data, which
// are compared by their sizes. The number of epochs is not compared, so a finished run can be
// continued by asking for more.
void check_same_run(const TrainingCheckpoint& saved,
                    const TrainingData& data,
                    const RunSettings& settings,
                    const std::string& path) {
    std::string difference;
    if (saved.network.hidden != settings.hidden)
        difference = std::to_string(saved.network.hidden) + " hidden units";
    else if (saved.network.activation != settings.activation)
        difference = "another activation";
    else if (saved.network.buckets != settings.buckets)
        difference = std::to_string(saved.network.buckets)
                     + (saved.network.buckets == 1 ? " output bucket" : " output buckets");
    else if (saved.seed != settings.seed)
        difference = "seed " + std::to_string(saved.seed);
    else if (saved.training_positions != data.training.size()
             || saved.held_out_positions != data.held_out.size())
        difference = std::to_string(saved.training_positions) + " training and "
                     + std::to_string(saved.held_out_positions) + " held-out positions";
    if (!difference.empty())
        throw NetworkFileError(path + ": belongs to another run (" + difference
                               + "); remove it or choose another checkpoint directory");
}

// One pass over the training positions in the epoch's order; the report's held-out fields
// are left to the caller.
EpochReport train_epoch(NetworkTrainer& trainer,
                        const TrainingData& data,
                        const RunSettings& settings,
                        int epoch,
                        const RunCallbacks& callbacks) {
    using Clock = std::chrono::steady_clock;
    // With the default settings epoch 20 still runs at 0.001 and epoch 21 at 0.0001.
    const double rate = settings.learning_rate * (epoch > settings.drop_epoch ? RateDrop : 1);
    const std::vector<std::uint32_t> order =
        epoch_order(data.training.size(), settings.seed, epoch);
    // A batch of 0 would never advance the loop below, so the size is at least 1.
    const std::size_t batch = std::size_t(std::max(settings.batch_size, 1));
    const Clock::time_point started = Clock::now();
    Clock::time_point reported = started;
    double loss_sum = 0;
    for (std::size_t begin = 0; begin < order.size(); begin += batch) {
        // The last batch takes what is left: 40000 positions in batches of 16384 give 16384, 16384
        // and 7232.
        const std::size_t count = std::min(batch, order.size() - begin);
        // Weighting each batch's loss by its size keeps a short last batch from counting as much
        // as a full one.
        loss_sum +=
            trainer.step(data.training.data(), order.data() + begin, count, rate) * double(count);
        const Clock::time_point now = Clock::now();
        if (callbacks.progress
            && std::chrono::duration<double>(now - reported).count() >= ProgressSeconds) {
            reported = now;
            callbacks.progress(epoch, double(begin + count) / double(order.size()),
                               loss_sum / double(begin + count));
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // The floor of 1 turns the 0 / 0 of an empty training set into a loss of 0.
    const double positions = double(std::max<std::size_t>(order.size(), 1));
    return {epoch, rate, loss_sum / positions, 0, false, positions / std::max(seconds, 1e-9)};
}

}  // namespace

std::string checkpoint_path(const std::string& directory) {
    return (std::filesystem::path(directory) / "checkpoint.kvtc").string();
}

// A Fisher-Yates shuffle from the back: the entry at i - 1 is swapped with one at a random index
// below i. The generator is made afresh on each call, so a resumed run needs no saved generator
// state. The indices are 32 bits wide, which bounds count.
std::vector<std::uint32_t> epoch_order(std::size_t count, std::uint64_t seed, int epoch) {
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    selfplay::SeedRandom random(seed ^ (EpochStride * std::uint64_t(epoch)));
    for (std::size_t i = count; i > 1; --i)
        std::swap(order[i - 1], order[random.next() % i]);
    return order;
}

// When the checkpoint has already reached settings.epochs the loop does not run, and the saved
// state is returned as it was read.
TrainingCheckpoint train_network(const TrainingData& data,
                                 const RunSettings& settings,
                                 const RunCallbacks& callbacks) {
    const bool keeps_checkpoints = !settings.checkpoint_directory.empty();
    const std::string path =
        keeps_checkpoints ? checkpoint_path(settings.checkpoint_directory) : "";
    TrainingCheckpoint state;
    if (keeps_checkpoints && std::filesystem::exists(path)) {
        state = read_checkpoint_file(path);
        // Checked before anything is trained or written, so another run's checkpoint is never
        // overwritten.
        check_same_run(state, data, settings, path);
        if (callbacks.resumed)
            callbacks.resumed(state.epoch);
    } else {
        state = fresh_run(data, settings);
        if (callbacks.epoch_done)
            callbacks.epoch_done({0, 0, 0, state.best_loss, true, 0});
    }
    // Made before the first epoch, so a directory that cannot be created fails at once and not
    // after an epoch's work.
    if (keeps_checkpoints)
        std::filesystem::create_directories(settings.checkpoint_directory);

    // Training goes on from the latest network, not the best one, because the Adam state belongs
    // to the latest weights.
    NetworkTrainer trainer(state.network, state.adam, settings.trainer);
    for (int epoch = state.epoch + 1; epoch <= settings.epochs; ++epoch) {
        EpochReport report = train_epoch(trainer, data, settings, epoch, callbacks);
        report.held_out_loss = trainer.mean_loss(data.held_out);
        // The comparison is strict: on a tie the earlier epoch stays the best, and a loss that is
        // not a number never becomes it.
        report.best = report.held_out_loss < state.best_loss;
        state.epoch = epoch;
        state.network = trainer.network();
        state.adam = trainer.adam_state();
        if (report.best) {
            state.best = state.network;
            state.best_loss = report.held_out_loss;
            state.best_epoch = epoch;
        }
        // Saved only once epoch, weights, Adam state and best network all belong to the same
        // epoch, and before epoch_done hears of it.
        if (keeps_checkpoints)
            write_checkpoint_file(path, state);
        if (callbacks.epoch_done)
            callbacks.epoch_done(report);
    }
    return state;
}

// The network file holds the quantised weights while the check scores come from the float ones.
void export_network(const std::string& path,
                    const FloatNetwork& network,
                    const std::vector<TrainingPosition>& held_out,
                    std::size_t count) {
    write_network_file(path, quantise(network));
    std::string text;
    // An empty held-out set gives 0 lines, so the division by lines in the loop is never reached.
    const std::size_t lines = std::min(count, held_out.size());
    char score[32];
    for (std::size_t i = 0; i < lines; ++i) {
        // Multiplying before dividing spreads the picks: of 2500 positions and 1000 lines, i = 0,
        // 1, 2 and 999 take 0, 2, 5 and 2497.
        const TrainingPosition& position = held_out[i * held_out.size() / lines];
        std::snprintf(score, sizeof score, "%.2f",
                      double(network_output(network, position)) * OutputScale);
        text += training_position_fen(position) + ";" + score + "\n";
    }
    write_file_atomically(path + ".check", std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace korvane::network
