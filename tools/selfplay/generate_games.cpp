// korvane-selfplay: plays the Modern style against itself and stores the games in chunk files
// (the format is described in game_record.h), for fitting the evaluation.
//
// The seeds FIRST..LAST (inclusive) are cut into chunks of --chunk seeds; chunk k holds the
// games of seeds FIRST + k * chunk onwards and is written as
// <out>/games_<first seed of the chunk>.kvg once all its games are played. A chunk already on
// disk and whole is kept, so a run stopped at any moment loses only the games in flight and
// the same command resumes it. Every game depends on its seed alone: the same seeds give the
// same files on every build, whatever the thread count.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/selfplay/self_play.h"

namespace korvane::selfplay {

namespace {

// A non-empty summary selects counting instead of playing. A threads value of 0 stands for one per
// core until parse_options replaces it.
struct Options {
    std::string out;
    std::string summary;
    std::uint64_t first_seed = 0;
    std::uint64_t last_seed = 0;
    std::uint64_t chunk = 256;
    int threads = 0;
    std::int64_t nodes = 5000;
};

const char* const Usage =
    "usage: korvane-selfplay --out DIR --seeds FIRST-LAST [--chunk N] [--threads N]\n"
    "                        [--nodes N]\n"
    "       korvane-selfplay --summary DIR\n"
    "\n"
    "Plays the Modern search style against itself, one game per seed, and writes the games\n"
    "in chunk files DIR/games_<first seed>.kvg of N seeds each (default 256). Chunks already\n"
    "in DIR and whole are kept: run the same command again to resume.\n"
    "\n"
    "  --out DIR          where the chunk files go (created when missing)\n"
    "  --seeds A-B        the seeds to play, A to B inclusive\n"
    "  --chunk N          games per chunk file (default 256)\n"
    "  --threads N        games played at once (default: one per core)\n"
    "  --nodes N          nodes per move: no iteration starts past N, none runs past 4 N\n"
    "                     (default 5000)\n"
    "  --summary DIR      count the games, positions, results and endings of the chunks\n"
    "                     in DIR, checking each file whole\n"
    "  --help             this text\n";

// Exits with status 2, where failures while running give 1. The callers rely on it not returning:
// they go on to use the value they have just refused.
[[noreturn]] void fail_usage(const std::string& message) {
    std::cerr << "korvane-selfplay: " << message << "\n\n" << Usage;
    std::exit(2);
}

std::uint64_t parse_number(const std::string& text, const std::string& option) {
    // Nineteen digits reach at most 9999999999999999999, below the 64-bit limit of
    // 18446744073709551615, so stoull cannot overflow. A sign or a space fails the digit test.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos
        || text.size() > 19)
        fail_usage("--" + option + " takes a whole number, not '" + text + "'");
    return std::stoull(text);
}

Options parse_options(int argc, char** argv) {
    Options options;
    bool seeds_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            std::cout << Usage;
            std::exit(0);
        }
        if (i + 1 >= argc)
            fail_usage(flag + " needs a value");
        const std::string value = argv[++i];
        // Ends the parsing at once: options after it are not looked at, and --out and --seeds are
        // not asked for.
        if (flag == "--summary") {
            options.summary = value;
            return options;
        }
        if (flag == "--out") {
            options.out = value;
        } else if (flag == "--seeds") {
            // Cuts at the first dash, so "5-7-9" leaves "7-9" as the last seed, which parse_number
            // refuses, as it does the empty half of "5-" or "-5".
            const std::size_t dash = value.find('-');
            if (dash == std::string::npos)
                fail_usage("--seeds takes FIRST-LAST, not '" + value + "'");
            options.first_seed = parse_number(value.substr(0, dash), "seeds");
            options.last_seed = parse_number(value.substr(dash + 1), "seeds");
            if (options.last_seed < options.first_seed)
                fail_usage("--seeds: the last seed is below the first");
            seeds_given = true;
        } else if (flag == "--chunk") {
            options.chunk = parse_number(value, "chunk");
        } else if (flag == "--threads") {
            // Capped while still 64 bits wide, so that a huge number cannot change its value in
            // the narrowing to int.
            options.threads = int(std::min<std::uint64_t>(parse_number(value, "threads"), 256));
        } else if (flag == "--nodes") {
            options.nodes = std::int64_t(parse_number(value, "nodes"));
        } else {
            fail_usage("unknown option " + flag);
        }
    }
    if (!options.summary.empty())
        return options;
    if (options.out.empty() || !seeds_given)
        fail_usage("--out and --seeds are needed");
    // A node count too large for int64 has turned negative in the cast and is caught by the test
    // for nodes <= 0. The upper limit also keeps the count within the 32 bits of node_budget.
    if (options.chunk == 0 || options.nodes <= 0 || options.nodes > 100'000'000)
        fail_usage("--chunk and --nodes must be positive (--nodes at most 100000000)");
    // Also reached by an explicit --threads 0. hardware_concurrency may return 0 when the count is
    // not known, hence the floor of 1.
    if (options.threads <= 0)
        options.threads = int(std::max(1u, std::thread::hardware_concurrency()));
    return options;
}

// The name carries the first seed but not the chunk size or the node budget, so a run with other
// settings can meet the same path. chunk_is_done tells such files apart by their contents.
std::string chunk_path(const Options& options, std::uint64_t first) {
    return (std::filesystem::path(options.out) / ("games_" + std::to_string(first) + ".kvg"))
        .string();
}

// Whether the chunk on disk is whole and holds exactly these games.
bool chunk_is_done(const std::string& path,
                   std::uint64_t first,
                   std::uint64_t count,
                   std::int64_t nodes) {
    // A missing chunk is the normal case in a new run, so it gets no message, unlike a file that
    // is damaged or holds other games.
    if (!std::filesystem::exists(path))
        return false;
    try {
        const Chunk chunk = read_chunk_file(path);
        if (chunk.first_seed == first && chunk.games.size() == count
            && chunk.node_budget == std::uint32_t(nodes))
            return true;
        // The messages here start with a line break because the progress line on the same stream
        // is left without one.
        std::cerr << "\n" << path << ": other games than asked for; playing it again\n";
    } catch (const ChunkError& error) {
        std::cerr << "\n" << error.what() << "; playing it again\n";
    }
    return false;
}

std::string duration_text(double seconds) {
    const long s = long(seconds);
    char text[32];
    // 3725 seconds give 1h02m05s. Hours are not turned into days.
    std::snprintf(text, sizeof text, "%ldh%02ldm%02lds", s / 3600, s / 60 % 60, s % 60);
    return text;
}

// Counts finished games for the progress line. Workers call add_game at the same time, so its two
// counters are atomic; relaxed order is enough because no other data is passed through them.
// skip_games and print run on the main thread alone, which is why skipped is a plain integer.
class Progress {
public:
    Progress(std::uint64_t total_games) : total(total_games), start(Clock::now()) {}

    void add_game(std::size_t plies) {
        games.fetch_add(1, std::memory_order_relaxed);
        positions.fetch_add(plies, std::memory_order_relaxed);
    }
    void skip_games(std::uint64_t count) { skipped += count; }

    void print(bool last) const {
        // The tiny addition keeps the rates from dividing by zero when no time has passed.
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count() + 1e-9;
        const std::uint64_t played = games.load(std::memory_order_relaxed);
        const std::uint64_t stored = positions.load(std::memory_order_relaxed);
        const std::uint64_t done = played + skipped;
        // Skipped chunks count as done but not towards the speed. With 1000 games in total, 500
        // skipped and 100 played in 50 seconds, 400 are left at half a second each: 200 seconds.
        const double left = played > 0 ? double(total - done) * seconds / double(played) : 0;
        std::fprintf(stderr,
                     "\rgames %llu/%llu  positions %llu  %.0f positions/s  %.1f games/s  "
                     "elapsed %s  left %s   %s",
                     (unsigned long long)done, (unsigned long long)total,
                     (unsigned long long)stored, double(stored) / seconds, double(played) / seconds,
                     duration_text(seconds).c_str(), duration_text(left).c_str(), last ? "\n" : "");
        std::fflush(stderr);
    }

private:
    using Clock = std::chrono::steady_clock;
    std::uint64_t total;
    std::uint64_t skipped = 0;
    std::atomic<std::uint64_t> games{0};
    std::atomic<std::uint64_t> positions{0};
    Clock::time_point start;
};

// Plays the seeds first .. first + count - 1 on the workers' players, in any order; the
// games land in seed order.
std::vector<GameRecord> play_chunk(std::vector<std::unique_ptr<SelfPlayer>>& players,
                                   std::uint64_t first,
                                   std::uint64_t count,
                                   Progress& progress) {
    // Sized before the workers start, so each writes to its own element without a lock and the
    // vector never moves under them.
    std::vector<GameRecord> games(count);
    std::atomic<std::uint64_t> next{0};
    std::atomic<int> running{int(players.size())};
    std::vector<std::thread> workers;
    for (auto& player : players) {
        // The player pointer is copied into the lambda, since the loop moves on to the next player
        // while the thread runs; each player thus serves one thread. The rest is captured by
        // reference, so the workers must be joined before this function returns.
        workers.emplace_back([&, p = player.get()] {
            // fetch_add hands out each index once, so a worker with short games simply takes more
            // of them. Every worker stops at the first index it draws that is count or more.
            for (std::uint64_t i; (i = next.fetch_add(1)) < count;) {
                games[i] = p->play(first + i);
                progress.add_game(games[i].plies.size());
            }
            running.fetch_sub(1);
        });
    }
    // The calling thread only reports while the games are played. It looks every 200 ms, so a
    // chunk may end up to about that long after its last game.
    while (running.load() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        progress.print(false);
    }
    // Still needed although running has reached 0: destroying a thread that has not been joined
    // ends the program.
    for (std::thread& worker : workers)
        worker.join();
    return games;
}

// Totals over the chunks of a directory; a file that is not a whole chunk is named and
// counted apart, never read in part.
int summarise(const std::string& directory) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        if (entry.path().extension() == ".kvg")
            files.push_back(entry.path());
    }
    // When the directory cannot be opened the iterator equals the end, so the loop above is
    // skipped and the error shows up here.
    if (error) {
        std::cerr << "korvane-selfplay: cannot read the directory " << directory << "\n";
        return 1;
    }
    // Makes the order of reading, and so of any messages, repeatable. It is the order of the text,
    // not of the seeds: games_1024 comes before games_256.
    std::sort(files.begin(), files.end());
    std::uint64_t games = 0, plies = 0, bytes = 0, bad = 0;
    std::uint64_t results[3] = {}, ends[8] = {};
    for (const auto& file : files) {
        try {
            const Chunk chunk = read_chunk_file(file.string());
            // Added only after the chunk has been read, so unreadable files do not distort the
            // bytes per position.
            bytes += std::filesystem::file_size(file);
            for (const GameRecord& game : chunk.games) {
                ++games;
                plies += game.plies.size();
                ++results[int(game.result)];
                ++ends[int(game.end)];
            }
        } catch (const ChunkError& e) {
            std::cerr << e.what() << "\n";
            ++bad;
        }
    }
    std::cout << files.size() - bad << " chunks (" << bad << " unreadable), " << games << " games, "
              << plies << " positions, " << bytes << " bytes ("
              << (plies ? double(bytes) / double(plies) : 0.0) << " per position)\n"
              << "results: White " << results[2] << ", draws " << results[1] << ", Black "
              << results[0] << "\nendings:";
    for (int e = 0; e < 8; ++e)
        std::cout << (e ? ", " : " ") << game_end_name(GameEnd(e)) << " " << ends[e];
    std::cout << "\n";
    // One unreadable chunk is enough for a failing exit status, though the totals of the others
    // are still printed. A directory without chunks succeeds.
    return bad == 0 ? 0 : 1;
}

int run(const Options& options) {
    if (!options.summary.empty())
        return summarise(options.summary);
    std::error_code error;
    std::filesystem::create_directories(options.out, error);
    // This test decides, not the error code, so a directory that was there before is as good as a
    // new one.
    if (!std::filesystem::is_directory(options.out)) {
        std::cerr << "korvane-selfplay: cannot create the directory " << options.out << "\n";
        return 1;
    }
    // Built once and handed to play_chunk for each chunk, one player per worker thread.
    std::vector<std::unique_ptr<SelfPlayer>> players;
    for (int i = 0; i < options.threads; ++i)
        players.push_back(std::make_unique<SelfPlayer>(SelfPlaySettings{options.nodes}));

    const std::uint64_t total = options.last_seed - options.first_seed + 1;
    Progress progress(total);
    for (std::uint64_t first = options.first_seed; first <= options.last_seed;) {
        // The last chunk may be shorter. Seeds 1-600 in chunks of 256 start at 1, 257 and 513, and
        // the last one holds 600 - 513 + 1 = 88 games.
        const std::uint64_t count = std::min(options.chunk, options.last_seed - first + 1);
        const std::string path = chunk_path(options, first);
        if (chunk_is_done(path, first, count, options.nodes)) {
            progress.skip_games(count);
        } else {
            Chunk chunk;
            chunk.first_seed = first;
            chunk.node_budget = std::uint32_t(options.nodes);
            chunk.games = play_chunk(players, first, count, progress);
            // Reached only when every game of the chunk is finished; until then its games exist in
            // memory alone. A larger --chunk therefore means more to play again after a stop.
            write_chunk_file(path, chunk);
        }
        // Leaves before first would step past the last seed: at 513 in the example above, 87 < 88
        // ends the loop.
        if (options.last_seed - first < count)
            break;
        first += count;
    }
    progress.print(true);
    return 0;
}

}  // namespace

}  // namespace korvane::selfplay

int main(int argc, char** argv) {
    // Outside the try block because wrong options end the program inside parse_options and do not
    // come back as exceptions.
    const korvane::selfplay::Options options = korvane::selfplay::parse_options(argc, argv);
    try {
        return korvane::selfplay::run(options);
    } catch (const std::exception& error) {
        // Receives, among others, the ChunkError of a chunk that could not be written. Chunks
        // finished earlier stay on disk, and the same command goes on from them.
        std::cerr << "\nkorvane-selfplay: " << error.what() << "\n";
        return 1;
    }
}
