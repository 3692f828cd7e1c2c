// korvane-fit-wdl: fits the win/draw/loss model of UCI_ShowWDL (protocol/wdl_model.h) to
// self-play games stored in chunk files, and prints the coefficients as C++ source.
//
// Positions taken: no mate score, not in check, from the 16th ply of the game on, and a score
// of at most 2000 centipawns either way; the outcome is the game's for the side to move. Games
// whose seed is a multiple of the hold-out period are held out of the fit and judge it. The
// model's second input, the stage of the game, is measured two ways: by the material on the
// board (as the engine does, wdl_stage) and by the move number. Both are fitted, and the one
// with the lower held-out log-loss is printed as source.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "protocol/wdl_model.h"
#include "tools/selfplay/game_record.h"
#include "tools/selfplay/wdl_fit.h"
#include "tree_search/transposition_table.h"

namespace korvane::selfplay {

namespace {

// The first plies follow the random opening more than the search.
constexpr int FirstFittedPly = 16;
// Beyond this the result is all but certain, and the few upsets among such positions would
// bend the tails of the curve rather than tell anything about the scores that matter.
constexpr int LargestFittedScore = 2000;
constexpr std::uint64_t DefaultHoldOut = 10;
// The move number the material is compared with, clamped (before the 8th move the opening
// decides more than the score, beyond the 120th only the longest games go) and scaled so that
// t runs from 0.25 to 3.75.
constexpr int MoveMin = 8;
constexpr int MoveMax = 120;
constexpr double MoveScale = 32;
// Enough positions per bucket for a and b to be told to a few centipawns.
constexpr std::size_t MinBucketSamples = 200;

const char* const Usage =
    "usage: korvane-fit-wdl [--hold-out N] PATH...\n"
    "\n"
    "Fits the win/draw/loss model of UCI_ShowWDL to the self-play games in the chunk files\n"
    "given (a directory stands for its games_*.kvg files) and prints the fit: per-bucket\n"
    "figures, held-out log-loss of the model and of a constant predictor, key points of the\n"
    "curve and the coefficients as C++ source.\n"
    "\n"
    "  --hold-out N   games whose seed is a multiple of N judge the fit (default 10)\n"
    "  --help         this text\n";

struct Options {
    std::vector<std::string> paths;
    std::uint64_t hold_out = DefaultHoldOut;
};

[[noreturn]] void fail_usage(const std::string& message) {
    std::cerr << "korvane-fit-wdl: " << message << "\n\n" << Usage;
    std::exit(2);
}

Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            std::cout << Usage;
            std::exit(0);
        }
        if (word == "--hold-out") {
            const std::string value = i + 1 < argc ? argv[++i] : "";
            if (value.empty() || value.size() > 9
                || value.find_first_not_of("0123456789") != std::string::npos
                || std::stoul(value) < 2)
                fail_usage("--hold-out takes a whole number of at least 2, not '" + value + "'");
            options.hold_out = std::stoul(value);
        } else if (word.rfind("--", 0) == 0) {
            fail_usage("unknown option " + word);
        } else {
            options.paths.push_back(word);
        }
    }
    if (options.paths.empty())
        fail_usage("no chunk files given");
    return options;
}

// Files as given, directories as their chunk files; sorted, so that the order of the
// arguments changes nothing.
std::vector<std::string> chunk_files(const std::vector<std::string>& paths) {
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        std::error_code error;
        if (!std::filesystem::is_directory(path, error)) {
            files.push_back(path);
            continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("games_", 0) == 0 && entry.path().extension() == ".kvg")
                files.push_back(entry.path().string());
        }
        if (error)
            throw ChunkError("cannot list the directory " + path + ": " + error.message());
    }
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

struct TakenPosition {
    WdlSample by_material;
    WdlSample by_move;
    bool held_out = false;
    std::uint32_t game = 0;  // counted over all files, from 0
};

struct GameData {
    std::vector<TakenPosition> positions;
    std::uint64_t games = 0;
    std::uint64_t lowest_seed = ~std::uint64_t(0);
    std::uint64_t highest_seed = 0;
    // The node budget of the games, 0 when the chunks differ in it.
    std::uint32_t node_budget = 0;
};

Outcome outcome_of(double result) {
    return result > 0.75 ? Outcome::win : result < 0.25 ? Outcome::loss : Outcome::draw;
}

double move_stage(int move_number) { return std::clamp(move_number, MoveMin, MoveMax) / MoveScale; }

bool is_taken(const GamePosition& p) {
    return p.ply >= FirstFittedPly && std::abs(p.score) < MateBound
           && std::abs(p.score) <= LargestFittedScore && !p.position.in_check();
}

void take_game(const GameRecord& game, bool held_out, ChessPosition& scratch, GameData& data) {
    const auto index = std::uint32_t(data.games);
    replay_game(game, scratch, [&](const GamePosition& p) {
        if (!is_taken(p))
            return;
        const Outcome outcome = outcome_of(p.result);
        const double score = p.score;
        data.positions.push_back({{score, wdl_stage(wdl_material(p.position)), outcome},
                                  {score, move_stage(p.position.fullmove_number), outcome},
                                  held_out,
                                  index});
    });
}

GameData read_games(const std::vector<std::string>& files, std::uint64_t hold_out) {
    GameData data;
    const auto tables = std::make_unique<BoardTables>();
    ChessPosition scratch(*tables);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Chunk chunk = read_chunk_file(files[i]);
        data.node_budget = i == 0 || chunk.node_budget == data.node_budget ? chunk.node_budget : 0;
        for (std::size_t g = 0; g < chunk.games.size(); ++g) {
            const std::uint64_t seed = chunk.first_seed + g;
            try {
                take_game(chunk.games[g], seed % hold_out == 0, scratch, data);
            } catch (const ChunkError& error) {
                throw ChunkError(files[i] + ": " + error.what());
            }
            data.lowest_seed = std::min(data.lowest_seed, seed);
            data.highest_seed = std::max(data.highest_seed, seed);
            data.games += 1;
        }
        std::fprintf(stderr, "\rread %zu/%zu files  %llu games  %zu positions", i + 1, files.size(),
                     (unsigned long long)data.games, data.positions.size());
        std::fflush(stderr);
    }
    std::fprintf(stderr, "\n");
    return data;
}

struct Split {
    std::vector<WdlSample> fit;
    std::vector<WdlSample> held_out;
};

Split split(const GameData& data, bool by_material) {
    Split s;
    for (const TakenPosition& p : data.positions) {
        const WdlSample& sample = by_material ? p.by_material : p.by_move;
        (p.held_out ? s.held_out : s.fit).push_back(sample);
    }
    return s;
}

// The stage buckets of the first look: a constant model per bucket shows how a and b move
// with the stage before a polynomial is fitted through them.
void print_buckets(const Split& s, bool by_material) {
    const int width = by_material ? 6 : 8;
    const int first = by_material ? WdlMaterialMin : MoveMin;
    const int last = by_material ? WdlMaterialMax : MoveMax;
    const double scale = by_material ? WdlMaterialScale : MoveScale;
    std::printf("  %-9s %9s %8s %8s\n", by_material ? "material" : "move", "positions", "a", "b");
    for (int low = first; low <= last; low += width) {
        const int high = std::min(low + width - 1, last);
        std::vector<WdlSample> bucket;
        for (const WdlSample& sample : s.fit) {
            const int value = int(std::lround(sample.stage * scale));
            if (value >= low && value <= high)
                bucket.push_back(sample);
        }
        if (bucket.size() < MinBucketSamples) {
            std::printf("  %3d-%-5d %9zu %8s %8s\n", low, high, bucket.size(), "-", "-");
            continue;
        }
        const WdlPolynomials constant = fit_wdl(bucket, 0);
        std::printf("  %3d-%-5d %9zu %8.1f %8.1f\n", low, high, bucket.size(), constant.a[0],
                    constant.b[0]);
    }
}

struct StageFit {
    WdlPolynomials model;
    double held_out_loss = 0;
};

// Raised one degree at a time, so that the held-out loss of each degree shows what the
// cubic buys.
StageFit fit_stage(const Split& s, bool by_material) {
    std::printf("\n%s as the second input\n", by_material ? "Material" : "Move number");
    print_buckets(s, by_material);
    WdlPolynomials model = fit_wdl(s.fit, 0);
    double held_out_loss = 0;
    for (int degree = 0; degree <= MaxWdlDegree; ++degree) {
        model = refine_wdl(s.fit, model, degree);
        held_out_loss = mean_log_loss(s.held_out, model);
        std::printf("  degree %d: log-loss %.5f fitted, %.5f held out\n", degree,
                    mean_log_loss(s.fit, model), held_out_loss);
    }
    return {model, held_out_loss};
}

// The held-out log-loss of the move-number model less that of the material model, with its
// standard error. The positions of one game share its result, so they are not independent
// draws: the error is taken over games, each contributing the sum over its positions.
void print_difference(const GameData& data, const StageFit& material, const StageFit& move) {
    std::vector<double> game_sums(data.games, 0);
    std::vector<double> game_positions(data.games, 0);
    double total = 0;
    double positions = 0;
    for (const TakenPosition& p : data.positions) {
        if (!p.held_out)
            continue;
        const double d = log_loss(p.by_move, move.model) - log_loss(p.by_material, material.model);
        game_sums[p.game] += d;
        game_positions[p.game] += 1;
        total += d;
        positions += 1;
    }
    const double mean = total / positions;
    double spread = 0;
    double games = 0;
    for (std::size_t g = 0; g < game_sums.size(); ++g) {
        if (game_positions[g] == 0)
            continue;
        const double deviation = game_sums[g] - game_positions[g] * mean;
        spread += deviation * deviation;
        games += 1;
    }
    const double error = games > 1 ? std::sqrt(spread * games / (games - 1)) / positions : 0;
    std::printf("Move number less material, held out: %+.5f, standard error %.5f over %.0f games\n",
                mean, error, games);
}

int per_mille(double p) { return int(std::lround(1000 * p)); }

void print_key_points(const WdlPolynomials& model, bool by_material) {
    const int materials[] = {20, 30, 40, 50, 58, 70, 78};
    const int moves[] = {10, 20, 30, 40, 60, 80, 120};
    const int scores[] = {0, 50, 100, 150, 200, 300, 500};
    std::printf("\nKey points, win/draw/loss per mille\n  %-8s", by_material ? "material" : "move");
    for (const int score : scores)
        std::printf(" %13d", score);
    std::printf("\n");
    for (int i = 0; i < 7; ++i) {
        const int value = by_material ? materials[i] : moves[i];
        const double stage = by_material ? wdl_stage(value) : move_stage(value);
        std::printf("  %-8d", value);
        for (const int score : scores) {
            const WdlProbabilities p = wdl_probabilities(model, score, stage);
            const int win = per_mille(p.win);
            const int loss = std::min(per_mille(p.loss), 1000 - win);
            std::printf(" %4d %4d %3d", win, 1000 - win - loss, loss);
        }
        std::printf("\n");
    }
}

void print_coefficients(const std::array<double, MaxWdlDegree + 1>& c, const char* name) {
    std::printf("constexpr double %s[] = {%.6f, %.6f, %.6f, %.6f};\n", name, c[0], c[1], c[2],
                c[3]);
}

void print_source(const WdlPolynomials& model, const GameData& data, bool by_material) {
    std::printf("\nC++ source (coefficients from the constant term up, in t = %s):\n\n",
                by_material ? "material / 58" : "move / 32");
    std::printf("// Fitted on %llu positions of %llu games, seeds %llu-%llu.\n",
                (unsigned long long)data.positions.size(), (unsigned long long)data.games,
                (unsigned long long)data.lowest_seed, (unsigned long long)data.highest_seed);
    print_coefficients(model.a, "WinRateA");
    print_coefficients(model.b, "WinRateB");
}

int run(const Options& options) {
    const std::vector<std::string> files = chunk_files(options.paths);
    if (files.empty())
        throw ChunkError("no chunk files (games_*.kvg) found");
    const GameData data = read_games(files, options.hold_out);
    const Split by_material = split(data, true);
    const Split by_move = split(data, false);
    if (by_material.fit.empty() || by_material.held_out.empty())
        throw ChunkError("too few positions to fit and judge a model");
    std::printf(
        "%zu files, %llu games (seeds %llu-%llu), %zu positions: %zu fitted, %zu held "
        "out (seeds divisible by %llu)\n",
        files.size(), (unsigned long long)data.games, (unsigned long long)data.lowest_seed,
        (unsigned long long)data.highest_seed, data.positions.size(), by_material.fit.size(),
        by_material.held_out.size(), (unsigned long long)options.hold_out);
    const WdlProbabilities frequencies = outcome_frequencies(by_material.fit);
    if (data.node_budget != 0)
        std::printf("Games played at nodes per move %u\n", data.node_budget);
    else
        std::printf("Games played at different node budgets\n");
    std::printf("Outcomes: win %.4f, draw %.4f, loss %.4f\n", frequencies.win, frequencies.draw,
                frequencies.loss);
    const StageFit material_fit = fit_stage(by_material, true);
    const StageFit move_fit = fit_stage(by_move, false);
    const bool material_wins = material_fit.held_out_loss <= move_fit.held_out_loss;
    const StageFit& best = material_wins ? material_fit : move_fit;
    std::printf(
        "\nHeld-out log-loss: model %.5f with %s, %.5f with %s; constant predictor "
        "%.5f\n",
        best.held_out_loss, material_wins ? "material" : "move number",
        (material_wins ? move_fit : material_fit).held_out_loss,
        material_wins ? "move number" : "material",
        mean_log_loss(by_material.held_out, frequencies));
    print_difference(data, material_fit, move_fit);
    // The engine's model takes the material: a position set up from a FEN often carries a
    // move number that says nothing of the game's stage. The comparison above stays for the
    // record; the key points and the source are those of the material model.
    print_key_points(material_fit.model, true);
    print_source(material_fit.model, data, true);
    return 0;
}

}  // namespace

}  // namespace korvane::selfplay

int main(int argc, char** argv) {
    const korvane::selfplay::Options options = korvane::selfplay::parse_options(argc, argv);
    try {
        return korvane::selfplay::run(options);
    } catch (const std::exception& error) {
        std::cerr << "\nkorvane-fit-wdl: " << error.what() << "\n";
        return 1;
    }
}
