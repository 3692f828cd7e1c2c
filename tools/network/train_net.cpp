// korvane-train-net: trains Modern's evaluation network on self-play games and writes the
// integer network file the engine reads (docs/network.md).
//
// Step 1 reads the chunk files of every --data directory and keeps the quiet positions
// (training_set.h lists the filters), holding out the games of every tenth seed. Step 2
// trains the float network for the given epochs, resuming from --checkpoint when it holds
// a checkpoint of the same run. Step 3 exports the network of the best held-out epoch to
// --out, with the check file of held-out positions beside it.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tools/command_line.h"
#include "tools/network/training_run.h"

namespace korvane::network {

namespace {

// Filled by parse_options and read by run(): `filter` and `held_out_every` shape the loading,
// while `run` goes to the training as a whole.
struct Options {
    std::vector<std::string> directories;
    // Left empty, the run trains and reports but exports no network.
    std::string out;
    RunSettings run;
    PositionFilter filter;
    int held_out_every = 10;
};

// The usage text names the engine's shape as the default.
static_assert(HiddenSize == 128 && HiddenActivation == Activation::squared_clipped_relu
              && OutputBuckets == 8);
// Printed to standard output for --help and to standard error after a bad command line. The
// assertion above guards only the shape defaults; the other defaults quoted here are plain text
// and have to be changed together with the settings they describe.
const char* const Usage =
    "usage: korvane-train-net --data DIR [--data DIR...] [options]\n"
    "\n"
    "Trains the evaluation network on the self-play games of the directories (their\n"
    "games_*.kvg files) and prints the training and held-out loss of every epoch.\n"
    "\n"
    "  --out FILE            write the network of the best epoch to FILE, and FILE.check\n"
    "  --checkpoint DIR      keep a checkpoint there after every epoch, and resume from it\n"
    "  --hidden N            hidden units per view (default: the engine's, 128)\n"
    "  --activation A        crelu or screlu (default: the engine's, screlu)\n"
    "  --buckets N           output buckets by the number of men, 1, 2, 4, 8, 16 or 32\n"
    "                        (default: the engine's, 8)\n"
    "  --epochs N            epochs (default 30)\n"
    "  --drop-epoch N        epochs after the N-th run at a tenth of the rate (default 20)\n"
    "  --lr R                Adam's learning rate (default 0.001)\n"
    "  --batch N             positions per step (default 16384)\n"
    "  --lambda L            share of the game result in the label, 0..1 (default 0.25)\n"
    "  --k K                 the sigmoid's scale per centipawn (default 0.006025)\n"
    "  --seed N              seed of the starting weights and the shuffles (default 1)\n"
    "  --threads N           threads (default: one per core)\n"
    "  --min-ply N           skip the first N recorded plies of each game (default 8)\n"
    "  --score-cap N         skip positions scored beyond N centipawns (default 3000)\n"
    "  --keep-recognised     keep the endings the engine's recognisers decide\n"
    "  --held-out-every N    hold out the games whose seed is a multiple of N (default 10)\n"
    "  --help                this text\n";

// Exits with status 2, so a script can tell a bad command line from a run that failed, which
// returns 1. Being [[noreturn]], it lets callers carry on after the check without a fallback
// value.
[[noreturn]] void fail_usage(const std::string& message) {
    std::cerr << "korvane-train-net: " << message << "\n\n" << Usage;
    std::exit(2);
}

// This wrapper and the next pass fail_usage to the shared parsers as the error handler, so the
// option chain below needs no checks of its own for numbers.
double parse_real(const std::string& text, const std::string& flag, double low, double high) {
    return tools::parse_real(text, flag, low, high, fail_usage);
}

std::int64_t parse_count(const std::string& text,
                         const std::string& flag,
                         std::int64_t low,
                         std::int64_t high) {
    return tools::parse_count(text, flag, low, high, fail_usage);
}

// Two checks, since the range alone is too loose: 12 lies between 1 and 32 but does not divide 32,
// so the second check turns it down.
int parse_buckets(const std::string& text, const std::string& flag) {
    const int buckets = int(parse_count(text, flag, 1, MaxMen));
    if (!is_bucket_count(buckets))
        fail_usage(flag + " must divide 32, not " + text);
    return buckets;
}

Options parse_options(int argc, char** argv) {
    Options options;
    RunSettings& run = options.run;
    // hardware_concurrency() may return 0 when the number of cores is unknown, hence the floor of
    // one. A later --threads replaces this value.
    run.trainer.threads = int(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // Acts as soon as it is met, so help needs no --data; a mistake in an earlier argument is
        // still reported first.
        if (flag == "--help" || flag == "-h") {
            std::cout << Usage;
            std::exit(0);
        }
        // Flags without a value must be handled before the lines below, which would otherwise take
        // the following option as this one's value.
        if (flag == "--keep-recognised") {
            options.filter.skip_recognised = false;
            continue;
        }
        if (i + 1 >= argc)
            fail_usage(flag + " needs a value");
        const std::string value = argv[++i];
        // --data adds to the list each time it is given, while a repeated scalar option keeps its
        // last value. The --activation branch also tests the value, so a name other than crelu or
        // screlu falls through to the final branch and is reported as an unknown option together
        // with that value.
        if (flag == "--data")
            options.directories.push_back(value);
        else if (flag == "--out")
            options.out = value;
        else if (flag == "--checkpoint")
            run.checkpoint_directory = value;
        else if (flag == "--hidden")
            run.hidden = int(parse_count(value, flag, 1, 1024));
        else if (flag == "--buckets")
            run.buckets = parse_buckets(value, flag);
        else if (flag == "--activation" && (value == "crelu" || value == "screlu"))
            run.activation =
                value == "crelu" ? Activation::clipped_relu : Activation::squared_clipped_relu;
        else if (flag == "--epochs")
            run.epochs = int(parse_count(value, flag, 0, 100000));
        else if (flag == "--drop-epoch")
            run.drop_epoch = int(parse_count(value, flag, 0, 100000));
        else if (flag == "--lr")
            run.learning_rate = parse_real(value, flag, 1e-9, 1);
        else if (flag == "--batch")
            run.batch_size = int(parse_count(value, flag, 1, 1 << 24));
        else if (flag == "--lambda")
            run.trainer.result_weight = parse_real(value, flag, 0, 1);
        else if (flag == "--k")
            run.trainer.k = parse_real(value, flag, 1e-6, 1);
        else if (flag == "--seed")
            run.seed = std::uint64_t(parse_count(value, flag, 0, std::int64_t(1) << 52));
        else if (flag == "--threads")
            run.trainer.threads = int(parse_count(value, flag, 1, 256));
        else if (flag == "--min-ply")
            options.filter.min_ply = int(parse_count(value, flag, 0, 1000));
        else if (flag == "--score-cap")
            options.filter.score_cap = int(parse_count(value, flag, 1, 30000));
        else if (flag == "--held-out-every")
            options.held_out_every = int(parse_count(value, flag, 2, 1000000));
        else
            fail_usage("unknown option " + flag + " " + value);
    }
    // Checked only after the loop, because --data may stand anywhere on the command line.
    if (options.directories.empty())
        fail_usage("no --data directory given");
    return options;
}

// The carriage return redraws the bar over itself, and writing to standard error keeps it out of
// redirected results. `share` must lie in 0..1, or one of the two string lengths would go negative
// before its conversion to an unsigned size. A share of 0.33 draws 13 marks and 27 dots.
void print_bar(const std::string& what, double share, const std::string& after = "") {
    constexpr int Width = 40;
    const int filled = int(share * Width);
    std::fprintf(stderr, "\r%-10s [%s%s] %5.1f%% %s", what.c_str(),
                 std::string(std::size_t(filled), '#').c_str(),
                 std::string(std::size_t(Width - filled), '.').c_str(), share * 100, after.c_str());
    std::fflush(stderr);
}

// The arguments must follow the order of the placeholders in the format. The casts make each
// counter fit %llu whatever integer type the platform gives it.
void print_counts(const LoadCounts& c, const TrainingData& data, std::size_t files) {
    std::printf(
        "%zu chunks, %llu games (seeds %llu to %llu), %llu positions; skipped: %llu opening, %llu "
        "in check, %llu captures or promotions, %llu mate scores, %llu beyond the score cap, "
        "%llu recognised endings; kept %zu to train and %zu held out\n",
        files, (unsigned long long)c.games, (unsigned long long)c.first_seed,
        (unsigned long long)c.last_seed, (unsigned long long)c.positions,
        (unsigned long long)c.opening, (unsigned long long)c.in_check, (unsigned long long)c.noisy,
        (unsigned long long)c.mate, (unsigned long long)c.beyond_cap,
        (unsigned long long)c.recognised, data.training.size(), data.held_out.size());
    // Redirected output is usually buffered in blocks; flushing shows the line before the long
    // training starts.
    std::fflush(stdout);
}

void print_epoch(const EpochReport& r) {
    // Blanks the progress bar with 80 spaces and returns to the start of the line, so that on a
    // terminal the epoch's line does not land on its remains.
    std::fprintf(stderr, "\r%80s\r", "");
    // Epoch 0 stands for the starting network, for which only the held-out loss is printed.
    if (r.epoch == 0)
        std::printf("start     held out %.6f\n", r.held_out_loss);
    else
        std::printf("epoch %3d  rate %.2g  training %.6f  held out %.6f  %.2f M positions/s%s\n",
                    r.epoch, r.rate, r.training_loss, r.held_out_loss, r.positions_per_second / 1e6,
                    r.best ? "  best" : "");
    std::fflush(stdout);
}

// Returns the exit status for main: 1 when there are no chunk files or too few positions, 0 once
// training and any export are done. Other failures leave as exceptions.
int run(const Options& options) {
    const std::vector<std::string> files = chunk_files(options.directories);
    if (files.empty()) {
        std::cerr << "korvane-train-net: no games_*.kvg chunk files in the --data directories\n";
        return 1;
    }
    // The time reported at the end covers loading and training but not the export. A steady clock
    // keeps it right if the system time is changed during a long run.
    const auto started = std::chrono::steady_clock::now();
    const TrainingData data = load_training_data(files, options.filter, options.held_out_every,
                                                 options.run.trainer.threads,
                                                 [](double share) { print_bar("reading", share); });
    std::fprintf(stderr, "\n");
    print_counts(data.counts, data, files.size());
    // Both sets are needed: one supplies the gradient steps, the other the loss by which the best
    // epoch is chosen.
    if (data.training.empty() || data.held_out.empty()) {
        std::cerr << "korvane-train-net: too few positions to train and hold out\n";
        return 1;
    }

    RunCallbacks callbacks;
    callbacks.epoch_done = print_epoch;
    callbacks.progress = [](int epoch, double share, double loss) {
        // snprintf cuts a longer text to the buffer, so a huge loss is shortened on screen and
        // does not overrun it.
        char after[40];
        std::snprintf(after, sizeof after, "loss %.6f", loss);
        print_bar("epoch " + std::to_string(epoch), share, after);
    };
    callbacks.resumed = [](int epoch) {
        std::printf("resuming after epoch %d\n", epoch);
        std::fflush(stdout);
    };
    const TrainingCheckpoint state = train_network(data, options.run, callbacks);
    // Seconds as a double, divided by 60, keep the fraction: 90 seconds print as 1.5 minutes.
    const double minutes =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / 60;
    std::printf("best held-out loss %.6f at epoch %d; %.1f minutes\n", state.best_loss,
                state.best_epoch, minutes);
    // Exports `state.best`, not the weights of the last epoch, which may have a higher held-out
    // loss. The held-out positions go along for the check file.
    if (!options.out.empty()) {
        export_network(options.out, state.best, data.held_out);
        std::printf("wrote %s and %s.check\n", options.out.c_str(), options.out.c_str());
    }
    return 0;
}

}  // namespace

}  // namespace korvane::network

int main(int argc, char** argv) {
    const korvane::network::Options options = korvane::network::parse_options(argc, argv);
    // Exceptions from loading, training or exporting end here as one message and status 1. Option
    // errors need no handler, since they exit inside parse_options.
    try {
        return korvane::network::run(options);
    } catch (const std::exception& error) {
        // The leading newline moves off a progress bar that may still be standing unfinished on
        // the line.
        std::cerr << "\nkorvane-train-net: " << error.what() << "\n";
        return 1;
    }
}
