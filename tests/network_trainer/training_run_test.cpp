#include "tools/network/training_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/network_trainer/random_positions.h"
#include "tests/support/scratch_directory.h"

namespace korvane::network {
namespace {

TrainingData random_data() {
    TrainingData data;
    data.training = test::random_positions(3000, 51);
    data.held_out = test::random_positions(400, 52);
    return data;
}

RunSettings small_run(const std::string& checkpoints, int epochs) {
    RunSettings settings;
    settings.trainer.threads = 2;
    settings.hidden = 8;
    // The shape is the test's own, whatever the engine's: one bucket, so that the refusal
    // below can ask for eight, and the clipped ReLU, which learns these random positions
    // within the few epochs the run has.
    settings.activation = Activation::clipped_relu;
    settings.buckets = 1;
    settings.batch_size = 512;
    settings.learning_rate = 0.01;
    settings.epochs = epochs;
    settings.drop_epoch = 2;
    settings.seed = 53;
    settings.checkpoint_directory = checkpoints;
    return settings;
}

// A run stopped after an epoch and started again with the same settings ends exactly as a
// run never stopped; the best network is the one of the lowest held-out loss, and epochs
// after the drop run at a tenth of the rate.
TEST(TrainingRunTest, ResumedRunEndsAsAnUnbrokenOne) {
    const TrainingData data = random_data();
    std::vector<EpochReport> reports;
    RunCallbacks callbacks;
    callbacks.epoch_done = [&](const EpochReport& r) { reports.push_back(r); };
    const TrainingCheckpoint unbroken = train_network(data, small_run("", 4), callbacks);

    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[0].epoch, 0);
    const auto best = std::min_element(reports.begin(), reports.end(),
                                       [](const EpochReport& a, const EpochReport& b) {
                                           return a.held_out_loss < b.held_out_loss;
                                       });
    EXPECT_EQ(unbroken.best_epoch, best->epoch);
    EXPECT_EQ(unbroken.best_loss, best->held_out_loss);
    EXPECT_LT(unbroken.best_loss, reports[0].held_out_loss);
    EXPECT_DOUBLE_EQ(reports[2].rate, 0.01);
    EXPECT_DOUBLE_EQ(reports[3].rate, 0.001);

    test::ScratchDirectory dir;
    ASSERT_TRUE(dir.ok());
    const std::string checkpoints = dir.path("checkpoints");
    train_network(data, small_run(checkpoints, 1));
    int resumed_after = -1;
    callbacks.resumed = [&](int epoch) { resumed_after = epoch; };
    const TrainingCheckpoint resumed = train_network(data, small_run(checkpoints, 4), callbacks);
    EXPECT_EQ(resumed_after, 1);
    EXPECT_EQ(resumed, unbroken);
    EXPECT_EQ(read_checkpoint_file(checkpoint_path(checkpoints)), unbroken);
}

TEST(TrainingRunTest, CheckpointOfAnotherRunIsRefused) {
    test::ScratchDirectory dir;
    ASSERT_TRUE(dir.ok());
    const TrainingData data = random_data();
    train_network(data, small_run(dir.path(), 1));
    RunSettings other_seed = small_run(dir.path(), 2);
    other_seed.seed = 54;
    EXPECT_THROW(train_network(data, other_seed), NetworkFileError);
    RunSettings other_buckets = small_run(dir.path(), 2);
    other_buckets.buckets = 8;
    try {
        train_network(data, other_buckets);
        ADD_FAILURE() << "a checkpoint of one bucket was resumed with eight";
    } catch (const NetworkFileError& error) {
        EXPECT_NE(std::string(error.what()).find("(1 output bucket)"), std::string::npos)
            << error.what();
    }
    TrainingData more = data;
    more.training.pop_back();
    EXPECT_THROW(train_network(more, small_run(dir.path(), 2)), NetworkFileError);

    // A damaged checkpoint stops the run instead of starting it afresh.
    std::filesystem::resize_file(checkpoint_path(dir.path()), 100);
    try {
        train_network(data, small_run(dir.path(), 2));
        FAIL() << "a cut checkpoint was resumed";
    } catch (const NetworkFileError& error) {
        EXPECT_NE(std::string(error.what()).find("checkpoint.kvtc"), std::string::npos);
    }
}

TEST(TrainingRunTest, EpochOrderIsAShuffleOfTheSeedAndEpoch) {
    const std::vector<std::uint32_t> order = epoch_order(1000, 7, 3);
    std::vector<std::uint32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (std::uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(sorted[i], i);
    EXPECT_EQ(epoch_order(1000, 7, 3), order);
    EXPECT_NE(epoch_order(1000, 7, 4), order);
    EXPECT_NE(epoch_order(1000, 8, 3), order);
}

}  // namespace
}  // namespace korvane::network
