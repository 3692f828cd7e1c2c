// korvane-tune: fits the Modern evaluation's weights to self-play games by Texel's method and
// writes them as the C++ source the engine compiles (evaluation/modern/fitted_weights.cpp).
//
// Step 1 reads the chunk files and keeps the quiet positions: not in check, the move played
// neither a capture nor a promotion, no mate score, past the first plies of the opening.
// Every tenth game (by seed) is held out. Step 2 traces each kept position through the
// evaluation: the coefficients of its weights. Step 3 fits the scale K of the sigmoid to the
// game results with the starting weights; step 4 fits the weights by Adam on mini-batches,
// stopping when the held-out loss stops falling; step 5 writes the source file.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board_tables.h"
#include "evaluation/modern/modern_evaluation.h"
#include "tools/command_line.h"
#include "tools/selfplay/chunk_files.h"
#include "tools/selfplay/game_record.h"
#include "tools/tuning/texel.h"
#include "tree_search/transposition_table.h"

namespace korvane::tuning {

namespace {

// Everything the command line settles. The numeric defaults here and in TunerSettings are repeated
// as text in Usage, so a changed default has to be changed there too.
struct Options {
    std::vector<std::string> inputs;
    std::string out;
    TunerSettings settings;
    // parse_options accepts no value below 2, because 1 would hold out every game and leave none
    // to fit.
    int held_out_every = 10;
    int min_ply = 16;
    bool from_fitted = false;
    std::string command_line;
};

const char* const Usage =
    "usage: korvane-tune [options] CHUNK_OR_DIRECTORY...\n"
    "\n"
    "Fits the Modern evaluation's weights to the self-play games in the chunk files (a\n"
    "directory stands for its games_*.kvg files) and prints the loss of every epoch.\n"
    "\n"
    "  --out FILE            write the fitted weights as C++ source to FILE\n"
    "                        (evaluation/modern/fitted_weights.cpp to play with them)\n"
    "  --from start|fitted   start from the designed values (default) or the fitted ones\n"
    "  --result-weight W     share of the game result in the target, 0..1 (default 0.5)\n"
    "  --rate R              Adam's learning rate in centipawns (default 1)\n"
    "  --batch N             positions per step (default 16384)\n"
    "  --epochs N            at most N passes over the data (default 200)\n"
    "  --patience N          stop after N epochs without a better held-out loss (default 4)\n"
    "  --held-out-every N    hold out the games whose seed is a multiple of N (default 10)\n"
    "  --min-ply N           skip the first N plies of each game (default 16)\n"
    "  --threads N           threads (default: one per core)\n"
    "  --help                this text\n";

// Ends the process with status 2, while run() returns 1 for failures later on. Being noreturn, it
// lets the parser carry on after a check without an else branch.
[[noreturn]] void fail_usage(const std::string& message) {
    std::cerr << "korvane-tune: " << message << "\n\n" << Usage;
    std::exit(2);
}

double parse_real(const std::string& text, const std::string& flag, double low, double high) {
    return tools::parse_real(text, flag, low, high, fail_usage);
}

int parse_count(const std::string& text, const std::string& flag, int low, int high) {
    return int(tools::parse_count(text, flag, low, high, fail_usage));
}

Options parse_options(int argc, char** argv) {
    Options options;
    // hardware_concurrency() may return 0 when the number of cores is unknown; the fit still needs
    // one thread.
    options.settings.threads = int(std::max(1u, std::thread::hardware_concurrency()));
    options.command_line = "korvane-tune";
    // Joined before parsing so that the record in the generated file shows the arguments as given,
    // inputs included.
    for (int i = 1; i < argc; ++i)
        options.command_line += std::string(" ") + argv[i];
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            std::cout << Usage;
            std::exit(0);
        }
        // Whatever does not begin with two dashes is taken as an input path, so options and inputs
        // may be mixed in any order.
        if (flag.rfind("--", 0) != 0) {
            options.inputs.push_back(flag);
            continue;
        }
        // Each option from here on takes one value. The check comes before the increment below,
        // which would otherwise step past the last argument.
        if (i + 1 >= argc)
            fail_usage(flag + " needs a value");
        const std::string value = argv[++i];
        TunerSettings& s = options.settings;
        // A bad value for --from matches neither its own branch nor a later one and ends in the
        // last else, which adds the value to the message: "--from best" is reported as "unknown
        // option --from best".
        if (flag == "--out")
            options.out = value;
        else if (flag == "--from" && (value == "start" || value == "fitted"))
            options.from_fitted = value == "fitted";
        else if (flag == "--result-weight")
            s.result_weight = parse_real(value, flag, 0, 1);
        else if (flag == "--rate")
            s.learning_rate = parse_real(value, flag, 1e-6, 1000);
        else if (flag == "--batch")
            s.batch_size = parse_count(value, flag, 1, 1 << 24);
        else if (flag == "--epochs")
            s.max_epochs = parse_count(value, flag, 0, 100000);
        else if (flag == "--patience")
            s.patience = parse_count(value, flag, 1, 100000);
        else if (flag == "--held-out-every")
            options.held_out_every = parse_count(value, flag, 2, 1000000);
        else if (flag == "--min-ply")
            options.min_ply = parse_count(value, flag, 0, 1000);
        else if (flag == "--threads")
            s.threads = parse_count(value, flag, 1, 256);
        else
            fail_usage("unknown option " + flag + (flag == "--from" ? " " + value : ""));
    }
    if (options.inputs.empty())
        fail_usage("no chunk files given");
    return options;
}

// The chunk files named, a directory standing for its games_*.kvg files, in name order.
std::vector<std::string> chunk_files(const std::vector<std::string>& inputs) {
    std::vector<std::string> files;
    for (const std::string& input : inputs) {
        // A path that is not a directory is passed on without a test of its name or existence, so
        // a chunk file named directly need not follow the games_*.kvg pattern.
        if (!std::filesystem::is_directory(input)) {
            files.push_back(input);
            continue;
        }
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(input)) {
            const std::string name = entry.path().filename().string();
            // extension() is only the part from the last dot, so "games_7.kvg.tmp" has the
            // extension ".tmp" and is left out.
            if (name.rfind("games_", 0) == 0 && entry.path().extension() == ".kvg")
                found.push_back(entry.path().string());
        }
        // A directory is listed in no particular order. Sorting fixes the order of the rows, on
        // which the make-up of the mini-batches depends. The order is that of text: games_10.kvg
        // comes before games_2.kvg.
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

// Keeps positions whose static evaluation can fairly be compared with the score and the result: in
// the middle of an exchange or a check the two differ for tactical reasons the weights cannot
// express. The ply limit is inclusive, so with 16 the position at ply 16 is the first that can be
// kept; a score of exactly MateBound is dropped.
bool is_quiet_sample(const selfplay::GamePosition& p, int min_ply) {
    return p.ply >= min_ply && !p.position.in_check() && p.move.capture() == no_piece
           && !is_promotion(p.move.code()) && p.move.code() != MoveCode::en_passant
           && std::abs(p.score) < MateBound;
}

// What was read from one file, or from all of them once joined. `positions` counts every replayed
// position, while `recognised` counts only quiet ones that gave no row, so the rows of both sets
// plus `recognised` never exceed `positions`.
struct LoadedData {
    TuningSet training;
    TuningSet held_out;
    std::uint64_t games = 0;
    std::uint64_t positions = 0;
    std::uint64_t recognised = 0;
    // The seeds start at the opposite ends of their range, so the first game sets both, and
    // joining a part without games changes neither.
    std::uint64_t first_seed = ~std::uint64_t(0);
    std::uint64_t last_seed = 0;
};

// Traces the kept positions of one chunk into `data`.
void load_chunk(const selfplay::Chunk& chunk,
                const Options& options,
                ChessPosition& scratch,
                modern::ModernEvaluation& evaluation,
                LoadedData& data) {
    // Both buffers are reused for every position of the chunk. `evaluation` must have been built
    // on `scratch`, as ReadingScratch does, because trace() is given no position and reads the one
    // being replayed.
    modern::EvalTrace trace;
    std::vector<Coefficient> row;
    for (std::size_t g = 0; g < chunk.games.size(); ++g) {
        // The games of a chunk have consecutive seeds. With first_seed 95 and every tenth game
        // held out, the game at index 5 has seed 100 and goes to the held-out set.
        const std::uint64_t seed = chunk.first_seed + g;
        // The choice is made for a whole game, not for a position: the positions of one game share
        // its result and resemble each other, so splitting them would make the held-out loss look
        // better than it is.
        TuningSet& target =
            seed % std::uint64_t(options.held_out_every) == 0 ? data.held_out : data.training;
        ++data.games;
        data.first_seed = std::min(data.first_seed, seed);
        data.last_seed = std::max(data.last_seed, seed);
        selfplay::replay_game(chunk.games[g], scratch, [&](const selfplay::GamePosition& p) {
            ++data.positions;
            if (!is_quiet_sample(p, options.min_ply))
                return;
            evaluation.trace(trace);
            // Such a position is left to an ending recogniser instead of the weighted sum, so it
            // has no row that the linear model could fit.
            if (trace.recognised) {
                ++data.recognised;
                return;
            }
            row.clear();
            for (int i = 0; i < modern::WeightCount; ++i) {
                // Only the weights in use are stored. The index is narrowed to 16 bits, which
                // limits the layout to 65536 weights.
                if (trace.coefficients[std::size_t(i)] != 0)
                    row.push_back({std::uint16_t(i), trace.coefficients[std::size_t(i)]});
            }
            // Result and score come from the side to move, but rows are from White's point of
            // view. With Black to move, a result of 1 and a score of 80 become 0 and -80; a draw
            // stays 0.5.
            const bool white_to_move = p.position.side_to_move() == white;
            target.add(row, trace.phase, trace.scale, white_to_move ? p.result : 1 - p.result,
                       white_to_move ? p.score : -p.score);
        });
    }
}

// Joins two sets. The rows of `from` point into its own coefficient array, so they are moved by
// the number of coefficients `into` held before: after 500 of them, a row starting at 20 starts at
// 520. The offset must therefore be taken before the insertion. `from` must be a different set.
void append(TuningSet& into, const TuningSet& from) {
    const std::uint32_t offset = std::uint32_t(into.coefficients.size());
    into.coefficients.insert(into.coefficients.end(), from.coefficients.begin(),
                             from.coefficients.end());
    for (Row row : from.rows) {
        row.first += offset;
        into.rows.push_back(row);
    }
}

// Redraws one line on stderr, which keeps the bar out of redirected results. `share` must lie in
// 0..1, since the number of dots is Width - filled cast to an unsigned size; 0.25 gives 10 marks
// and 30 dots.
void print_bar(const char* what, double share) {
    constexpr int Width = 40;
    const int filled = int(share * Width);
    std::fprintf(stderr, "\r%-10s [%s%s] %5.1f%%", what,
                 std::string(std::size_t(filled), '#').c_str(),
                 std::string(std::size_t(Width - filled), '.').c_str(), share * 100);
    std::fflush(stderr);
}

// What each reading thread replays its games on.
struct ReadingScratch {
    // The position is declared before the evaluation because members are built in that order and
    // the evaluation is constructed on it. The starting weights serve here even with --from
    // fitted, since load_chunk takes only the trace and not the evaluation's value.
    ChessPosition position;
    modern::ModernEvaluation evaluation;
    explicit ReadingScratch(const BoardTables& tables)
        : position(tables), evaluation(position, modern::start_weights()) {}
};

// Each thread reads whole chunks into a set of its own; the sets are joined in file order,
// so the data do not depend on the thread count.
LoadedData load(const std::vector<std::string>& files, const Options& options) {
    // One slot per file, all made beforehand: each callback writes only to the slot of its own
    // file, so the threads need no lock and the vector never moves.
    std::vector<LoadedData> per_file(files.size());
    selfplay::read_chunk_files<ReadingScratch>(
        files, options.settings.threads,
        [&](std::size_t i, const selfplay::Chunk& chunk, ReadingScratch& scratch) {
            load_chunk(chunk, options, scratch.position, scratch.evaluation, per_file[i]);
        },
        [](double share) { print_bar("reading", share); });
    // Shows the full bar whatever share was reported last, then leaves its line.
    print_bar("reading", 1);
    std::fprintf(stderr, "\n");
    LoadedData all;
    for (const LoadedData& part : per_file) {
        append(all.training, part.training);
        append(all.held_out, part.held_out);
        all.games += part.games;
        all.positions += part.positions;
        all.recognised += part.recognised;
        all.first_seed = std::min(all.first_seed, part.first_seed);
        all.last_seed = std::max(all.last_seed, part.last_seed);
    }
    return all;
}

// Where the fit leaves its errors: the held-out positions grouped by game phase, by the
// material lead and by the passed-pawn lead, with the mean residual (target minus prediction,
// from the point of view of the side ahead where there is one) and the mean squared error,
// for the starting and the fitted weights. A group whose residual stays far from zero after
// the fit is one the terms cannot express.
struct ResidualGroups {
    // In the first dimension 0 stands for the starting weights and 1 for the fitted ones. Both
    // arrays hold sums until print_residuals divides them by `count`, which both share because
    // they see the same rows.
    static constexpr int Groups = 7;
    double residual[2][Groups] = {};
    double squared[2][Groups] = {};
    std::uint64_t count[Groups] = {};
};

// Adds up the row's coefficients whose index lies in [first, first + count), each times its entry
// in `values`, or times 1 when that is null. With PieceValues, -2 on the first weight and +1 on
// the second give -2 + 3 = 1. A positive sum favours White.
int signed_sum(const TuningSet& set, const Row& row, int first, int count, const int* values) {
    int sum = 0;
    const Coefficient* c = set.coefficients.data() + row.first;
    for (int i = 0; i < row.count; ++i) {
        if (c[i].index >= first && c[i].index < first + count)
            sum += c[i].value * (values ? values[c[i].index - first] : 1);
    }
    return sum;
}

void print_residuals(const TuningSet& set,
                     const std::vector<Weight>& start,
                     const std::vector<Weight>& fitted,
                     double k,
                     double result_weight) {
    // Matched by position to the five weights from MaterialFirst. These values only sort positions
    // into groups and do not enter the fit.
    static const int PieceValues[5] = {1, 3, 3, 5, 9};
    const char* const titles[3] = {"game phase (24 = all pieces)", "material lead (pawns)",
                                   "passed-pawn lead"};
    const char* const names[3][ResidualGroups::Groups] = {
        {"0-3", "4-7", "8-11", "12-15", "16-19", "20-23", "24"},
        {"0", "1", "2", "3", "4-5", "6-8", "9+"},
        {"0", "1", "2", "3", "4", "5", "6+"}};
    for (int kind = 0; kind < 3; ++kind) {
        ResidualGroups g;
        for (const Row& row : set.rows) {
            int lead = 0;
            if (kind == 1)
                lead = signed_sum(set, row, modern::MaterialFirst, 5, PieceValues);
            if (kind == 2)
                lead = signed_sum(set, row, modern::PassedPawnFirst, 8, nullptr);
            // The size of the lead picks the group and its sign is used below, so equal leads of
            // White and Black fall together. A phase of 23 gives group 5 and 24 gives group 6; a
            // material lead of 7 falls into group 5, "6-8".
            const int size = std::abs(lead);
            const int group = kind == 0   ? row.phase / 4
                              : kind == 1 ? (size <= 3   ? size
                                             : size <= 5 ? 4
                                             : size <= 8 ? 5
                                                         : 6)
                                          : std::min(size, 6);
            // Turns the residual towards the side ahead. If Black leads, the target is 0.3 and the
            // prediction 0.4, then r is -0.1 and the group receives +0.1: the side ahead did
            // better than predicted. Without a lead, and in the phase groups, it stays White's
            // view.
            const double side = lead < 0 ? -1 : 1;
            ++g.count[group];
            const std::vector<Weight>* sets[2] = {&start, &fitted};
            for (int w = 0; w < 2; ++w) {
                // The target must be formed as in the fit, with the same k and result weight, or
                // the residuals would describe another loss.
                const double target =
                    result_weight * row.result + (1 - result_weight) * sigmoid(k * row.score);
                const double r = target - sigmoid(k * evaluate_row(set, row, *sets[w]));
                g.residual[w][group] += side * r;
                g.squared[w][group] += r * r;
            }
        }
        std::printf(
            "\nresiduals by %s: group, positions, mean residual and error before -> after\n",
            titles[kind]);
        for (int i = 0; i < ResidualGroups::Groups; ++i) {
            // Skipping an empty group also avoids dividing by zero.
            if (g.count[i] == 0)
                continue;
            const double n = double(g.count[i]);
            std::printf("  %-6s %9llu  %+.4f -> %+.4f   %.5f -> %.5f\n", names[kind][i],
                        (unsigned long long)g.count[i], g.residual[0][i] / n, g.residual[1][i] / n,
                        g.squared[0][i] / n, g.squared[1][i] / n);
        }
    }
}

std::vector<Weight> to_real(const modern::Weights& weights) {
    std::vector<Weight> real;
    for (const modern::WeightPair& w : weights)
        real.push_back({double(w.mg), double(w.eg)});
    return real;
}

// Halves go away from zero: 12.5 becomes 13 and -12.5 becomes -13, so mirrored values stay
// mirrored.
int rounded(double x) { return int(std::lround(x)); }

// The group of a weight: its name without the last part ("pst_knight_e4" -> "pst_knight").
std::string group_of(int index) {
    // A name without an underscore forms a group by itself.
    const std::string name = modern::weight_name(index);
    const std::size_t cut = name.rfind('_');
    return cut == std::string::npos ? name : name.substr(0, cut);
}

// Builds the text of the whole source file in memory. The weights must come in index order, since
// the pairs are written without names and a group comment names only the first one.
std::string weights_source(const std::vector<Weight>& weights, const std::string& record) {
    std::ostringstream out;
    out << "#include \"evaluation/modern/modern_weights.h\"\n\n"
        << "// Generated by korvane-tune: one {mg, eg} pair per weight in index order, a comment\n"
        << "// before each group naming its first weight. Rewritten whole by each fit.\n";
    // The record has several lines, and each needs its own comment mark to stay out of the
    // generated code.
    std::istringstream lines(record);
    for (std::string line; std::getline(lines, line);)
        out << "//   " << line << "\n";
    // A layout with more or fewer weights than the file would otherwise be filled up with
    // zeros without a word.
    out << "\nnamespace korvane::modern {\n\n"
        << "static_assert(WeightCount == " << weights.size()
        << ", \"the weights were fitted for another layout: fit them anew\");\n\n"
        << "namespace {\n\n// clang-format off\n"
        << "const Weights FittedWeights = {{";
    std::string group;
    int in_row = 0;
    for (int i = 0; i < int(weights.size()); ++i) {
        // A new line begins with each group and after eight pairs, but only a new group gets a
        // comment. A group of 20 pairs takes lines of 8, 8 and 4.
        if (group_of(i) != group || in_row == 8) {
            if (group_of(i) != group) {
                group = group_of(i);
                out << "\n    // " << modern::weight_name(i);
            }
            out << "\n   ";
            in_row = 0;
        }
        out << " {" << rounded(weights[std::size_t(i)].mg) << ", "
            << rounded(weights[std::size_t(i)].eg) << "},";
        ++in_row;
    }
    out << "\n}};\n// clang-format on\n\n}  // namespace\n\n"
        << "const Weights& fitted_weights() { return FittedWeights; }\n\n"
        << "}  // namespace korvane::modern\n";
    return out.str();
}

// Carries out the steps in order and returns the exit status. Without --out it does the whole fit
// and only prints the results.
int run(const Options& options) {
    const std::vector<std::string> files = chunk_files(options.inputs);
    if (files.empty()) {
        std::cerr << "korvane-tune: no chunk files found\n";
        return 1;
    }
    const auto started = std::chrono::steady_clock::now();
    const LoadedData data = load(files, options);
    // Both sets must have rows: a mean loss over none is undefined, and the held-out loss decides
    // when the fit stops.
    if (data.training.size() == 0 || data.held_out.size() == 0) {
        std::cerr << "korvane-tune: too few positions to fit and hold out\n";
        return 1;
    }
    std::cout << files.size() << " chunks, " << data.games << " games (seeds " << data.first_seed
              << " to " << data.last_seed << "), " << data.positions << " positions; kept "
              << data.training.size() << " to fit and " << data.held_out.size() << " held out ("
              << data.recognised << " left to the ending recognisers)" << std::endl;

    const std::vector<Weight> start =
        to_real(options.from_fitted ? modern::fitted_weights() : modern::start_weights());
    const TunerSettings& s = options.settings;
    // K is fitted once, with the starting weights, and then kept for the fit and all losses;
    // otherwise the figures before and after could not be compared. It also fixes the scale of the
    // weights, as doubling them and halving K would leave every predicted value unchanged.
    const double k = fit_k(data.training, start, s.threads);
    const double before = mean_loss(data.held_out, start, k, s.result_weight, s.threads);
    // The precision set here stays in force for the epoch lines below.
    std::cout << std::setprecision(7) << "K " << k << "; held-out loss before " << before
              << std::endl;

    // Holds the number of the last epoch reported, for the record; it may be later than the epoch
    // whose weights were best.
    int epochs = 0;
    const std::vector<Weight> fitted = fit_weights(
        data.training, data.held_out, start, k, s,
        [&](const EpochReport& r) {
            epochs = r.epoch;
            // Returns to the start of the progress bar's line so that the epoch line overwrites it
            // on a terminal; the 30 trailing spaces wipe out the rest of the bar.
            std::fprintf(stderr, "\r");
            std::cout << "epoch " << std::setw(3) << r.epoch << "  training " << r.training_loss
                      << "  held out " << r.held_out_loss << (r.best ? "  best" : "")
                      << std::string(30, ' ') << std::endl;
        },
        [](double share) { print_bar("epoch", share); });
    // Measured with the weights as real numbers; the generated file holds them rounded to whole
    // centipawns.
    const double after = mean_loss(data.held_out, fitted, k, s.result_weight, s.threads);
    const double minutes =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / 60;

    // The same text is printed and placed in the generated file. The running time is printed
    // separately and so stays out of that file.
    std::ostringstream record;
    record << std::setprecision(7) << options.command_line << "\n"
           << data.games << " games, seeds " << data.first_seed << " to " << data.last_seed << ", "
           << data.positions << " positions, " << data.training.size() << " fitted and "
           << data.held_out.size() << " held out\n"
           << "K " << k << ", result weight " << s.result_weight << ", " << epochs
           << " epochs, held-out loss " << before << " before, " << after << " after\n";
    std::cout << record.str() << std::fixed << std::setprecision(1) << minutes << " minutes"
              << std::endl;
    print_residuals(data.held_out, start, fitted, k, s.result_weight);
    std::fflush(stdout);
    if (!options.out.empty()) {
        // Opened only after the fit, so a run that ends earlier leaves the previous contents in
        // place.
        std::ofstream out(options.out, std::ios::trunc);
        out << weights_source(fitted, record.str());
        if (!out) {
            std::cerr << "korvane-tune: cannot write " << options.out << "\n";
            return 1;
        }
        std::cout << "wrote " << options.out << std::endl;
    }
    return 0;
}

}  // namespace

}  // namespace korvane::tuning

int main(int argc, char** argv) {
    // Stands outside the try block because usage errors do not throw: they exit from within the
    // parser.
    const korvane::tuning::Options options = korvane::tuning::parse_options(argc, argv);
    try {
        return korvane::tuning::run(options);
    } catch (const std::exception& error) {
        // The leading line break moves the message off a progress bar that may still be
        // unfinished.
        std::cerr << "\nkorvane-tune: " << error.what() << "\n";
        return 1;
    }
}
