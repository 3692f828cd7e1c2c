// Builds the two four-man endgame tables the engine uses, portion by portion as the search
// does, and prints the build time, the longest portion, the longest win and the peak
// memory of the process.
//
//   egt_build_time [KBNK|KQKR]...   (both when no name is given)

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "board/attack_tables.h"
#include "endgame/egt4_pieces.h"

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

// The figure is the high-water mark of the whole process, which Linux gives in KiB. It never
// falls, so when both endings run, the second one's "before" figure already contains the first
// one's peak.
long peak_resident_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Ending {
    const char* name;
    Piece piece1;
    Piece piece2;
};

void build_and_report(const AttackTables& attacks, const Ending& ending) {
    // Constructed before the memory reading and the clock start, so the constructor's cost falls
    // into the "before" figure and not into the build time.
    Egt4Pieces table(attacks, ending.piece1, ending.piece2);
    const long resident_before = peak_resident_kib();
    const auto start = Clock::now();
    double longest_portion_ms = 0;
    long portions = 0;
    bool ready = false;
    // is_ready() is asked only once advance() has returned true, and the loop ends when both
    // agree. At least one portion is always run.
    while (!ready || !table.is_ready()) {
        const auto portion_start = Clock::now();
        ready = table.advance();
        const double ms =
            std::chrono::duration<double, std::milli>(Clock::now() - portion_start).count();
        longest_portion_ms = std::max(longest_portion_ms, ms);
        ++portions;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    // -1 means that no such win was found, which keeps it apart from a win in 0 plies.
    int longest_white_to_move = -1, longest_black_to_move = -1, longest_black_win = -1;
    long won = 0, drawn = 0, illegal = 0;
    std::uint64_t checksum = 14695981039346656037ULL;  // FNV-1a, to compare builds
    for (std::uint32_t i = 0; i < Egt4Pieces::EntryCount; ++i) {
        const int value = table.entry(i);
        checksum = (checksum ^ std::uint64_t(value)) * 1099511628211ULL;
        if (value == Egt4Pieces::IllegalEntry)
            ++illegal;
        else if (value == Egt4Pieces::DrawEntry)
            ++drawn;
        else if (++won; value >= Egt4Pieces::BlackWinBase)
            longest_black_win = std::max(longest_black_win, value - Egt4Pieces::BlackWinBase);
        else if (i & 1)
            longest_white_to_move = std::max(longest_white_to_move, value);
        else
            longest_black_to_move = std::max(longest_black_to_move, value);
    }
    std::printf("%s: built in %.2f s (%ld portions, longest %.1f ms)\n", ending.name, seconds,
                portions, longest_portion_ms);
    std::printf("%s: won %ld, drawn %ld, illegal %ld, checksum %016llx\n", ending.name, won, drawn,
                illegal, static_cast<unsigned long long>(checksum));
    std::printf(
        "%s: longest white win %d plies with white to move, %d with black to move; "
        "longest black win %d plies\n",
        ending.name, longest_white_to_move, longest_black_to_move, longest_black_win);
    std::printf("%s: peak resident memory %ld KiB before, %ld KiB after\n", ending.name,
                resident_before, peak_resident_kib());
}

}  // namespace

int main(int argc, char** argv) {
    const Ending endings[] = {{"KBNK", white_knight, white_bishop},
                              {"KQKR", white_queen, black_rook}};
    std::vector<std::string> wanted(argv + 1, argv + argc);
    const auto attacks = std::make_unique<AttackTables>();
    std::printf("attack tables built: peak resident memory %ld KiB\n", peak_resident_kib());
    // The order comes from `endings`, so a name given twice still builds its table once.
    for (const Ending& ending : endings)
        if (wanted.empty() || std::find(wanted.begin(), wanted.end(), ending.name) != wanted.end())
            build_and_report(*attacks, ending);
    return 0;
}
