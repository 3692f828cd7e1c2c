// Differential test against Debian's stockfish: for several hundred positions reached by
// random legal play (fixed seed) from the opening suite, the perft suite positions and
// Chess960 starts, the set of legal moves and perft(3) below each of them must agree
// with "go perft 3". One stockfish process answers all positions.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include "tests/board/board_test_support.h"

namespace korvane::test {
namespace {

// Used by both sides of the comparison: stockfish is asked for this depth, and korvane counts one
// ply less below each root move.
constexpr int PerftDepth = 3;

// The environment variable, when set, takes precedence over the path where Debian installs the
// binary.
std::string stockfish_path() {
    const char* configured = std::getenv("KORVANE_STOCKFISH");
    return configured ? configured : "/usr/games/stockfish";
}

// A child process spoken to over two pipes, one line at a time.
class Stockfish {
public:
    explicit Stockfish(const std::string& path) {
        int to_child[2];
        int from_child[2];
        // If a pipe cannot be made, the streams stay null and running() reports false.
        if (pipe(to_child) != 0 || pipe(from_child) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            // The child reads commands from one pipe as its standard input and writes answers to
            // the other as its standard output.
            dup2(to_child[0], 0);
            dup2(from_child[1], 1);
            // The child must drop its copies of the parent's ends. While it held a write end of
            // its own input, it would never see end of file there.
            close(to_child[1]);
            close(from_child[0]);
            execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit leaves at once, without flushing stdio buffers
            // copied from the parent or running its exit handlers.
            _exit(127);
        }
        close(to_child[0]);
        // Once the parent's copy of this write end is closed, the child's exit shows up as end of
        // file, so reads do not block forever.
        close(from_child[1]);
        input = fdopen(to_child[1], "w");
        output = fdopen(from_child[0], "r");
        // The UCI handshake: the engine answers with its identity and options and ends with uciok.
        // Reading up to that line keeps them out of later answers.
        send("uci");
        wait_for("uciok");
    }

    // The order matters: ask the engine to quit and close the pipes first, then wait for it.
    // waitpid blocks until the child has ended and keeps it from staying behind as a zombie.
    ~Stockfish() {
        if (input) {
            send("quit");
            fclose(input);
        }
        if (output)
            fclose(output);
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    }

    // True when both streams were opened. send and read_line use them without a test of their own,
    // so callers ask this first.
    bool running() const { return input && output; }

    void send(const std::string& line) {
        std::fputs((line + "\n").c_str(), input);
        // A stream on a pipe is buffered. Without the flush the command could stay here while both
        // processes wait for each other.
        std::fflush(input);
    }

    // Strips the line ending and returns false at end of output or on a read error. One call takes
    // at most 4095 characters.
    bool read_line(std::string& line) {
        char buffer[4096];
        if (!std::fgets(buffer, sizeof buffer, output))
            return false;
        line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        return true;
    }

    // Discards lines until one equals the expected text exactly; false means that the output ended
    // first.
    bool wait_for(const std::string& expected) {
        std::string line;
        while (read_line(line))
            if (line == expected)
                return true;
        return false;
    }

    // Root move text -> perft(depth - 1) below it, as stockfish's "go perft" lists it.
    std::map<std::string, std::uint64_t> divide(const std::string& fen, bool chess960) {
        // The option is sent only when the mode changes. The remembered mode starts as false,
        // which is stockfish's default.
        if (chess960 != chess960_mode) {
            send(std::string("setoption name UCI_Chess960 value ") + (chess960 ? "true" : "false"));
            chess960_mode = chess960;
        }
        send("position fen " + fen);
        send("go perft " + std::to_string(PerftDepth));
        std::map<std::string, std::uint64_t> counts;
        std::string line;
        // rfind with position 0 is a starts-with test. The total line ends the list; reading stops
        // there, and a blank line left behind is passed over by the next call.
        while (read_line(line) && line.rfind("Nodes searched", 0) != 0) {
            const std::size_t colon = line.find(": ");
            // A move text has 4 characters, or 5 with a promotion letter, so the colon's position
            // separates move lines from other output. In "e2e4: 600" the colon is at 4 and the
            // count starts at 6.
            if (colon != std::string::npos && colon >= 4 && colon <= 5)
                counts[line.substr(0, colon)] = std::stoull(line.substr(colon + 2));
        }
        return counts;
    }

private:
    pid_t pid = -1;
    FILE* input = nullptr;
    FILE* output = nullptr;
    bool chess960_mode = false;
};

std::map<std::string, std::uint64_t> korvane_divide(ChessPosition& position, bool chess960) {
    std::map<std::string, std::uint64_t> counts;
    for (const Move m : legal_moves(position)) {
        make_move(position, m);
        // The text is the map key, so it must use the castling notation stockfish uses in the same
        // mode, or equal moves would look different.
        counts[move_text(m, chess960)] = perft(position, PerftDepth - 1);
        unmake_move(position);
    }
    return counts;
}

struct Start {
    std::string fen;
    // Chooses the castling notation for both engines, not the rules of movement.
    bool chess960;
};

std::vector<Start> starting_positions(const std::vector<std::string>& openings,
                                      const std::vector<PerftCase>& suite,
                                      std::mt19937& rng) {
    std::vector<Start> starts;
    // Takes one opening in ten, starting with the first, which limits the running time.
    for (std::size_t n = 0; n < openings.size(); n += 10)
        starts.push_back({openings[n], false});
    for (const PerftCase& c : suite)
        for (int copies = 0; copies < 3; ++copies)
            starts.push_back({c.fen, c.chess960});
    // Draws from the same generator that later drives the walks, so a change to this number alters
    // the random games that follow.
    for (int i = 0; i < 60; ++i)
        starts.push_back({chess960_start(int(rng() % 960)), true});
    return starts;
}

// Random legal moves from the start, stopping early at mate or stalemate.
std::string random_walk(const Start& start, int plies, std::mt19937& rng) {
    ChessPosition position(board_tables());
    position.fen(start.fen);
    for (int i = 0; i < plies; ++i) {
        const std::vector<Move> moves = legal_moves(position);
        if (moves.empty())
            break;
        // A walk of 0 plies returns the start itself. The draw is made only while a legal move
        // exists, so the modulus is never zero.
        make_move(position, moves[rng() % moves.size()]);
    }
    return position.to_fen();
}

TEST(StockfishPerft, LegalMovesAndPerftThreeAgreeOnRandomPositions) {
    // Missing data files fail the test, while a missing stockfish binary only skips it.
    const std::vector<std::string> openings = data_fens(OpeningSuiteFile);
    ASSERT_FALSE(openings.empty()) << missing_data(OpeningSuiteFile);
    const std::vector<PerftCase> suite = read_perft_suite();
    ASSERT_FALSE(suite.empty()) << missing_data(PerftSuiteFile);
    if (access(stockfish_path().c_str(), X_OK) != 0)
        GTEST_SKIP() << "stockfish not found at " << stockfish_path()
                     << " (set KORVANE_STOCKFISH to another binary)";
    Stockfish stockfish(stockfish_path());
    ASSERT_TRUE(stockfish.running());
    std::mt19937 rng(20240611);
    const std::vector<Start> starts = starting_positions(openings, suite, rng);
    int compared = 0;
    for (const Start& start : starts) {
        // The walk has 0 to 79 plies, so positions range from untouched starts to late play. Suite
        // positions appear three times among the starts and get a separate walk each time.
        const std::string fen = random_walk(start, int(rng() % 80), rng);
        ChessPosition position(board_tables());
        position.fen(fen);
        const auto ours = korvane_divide(position, start.chess960);
        const auto theirs = stockfish.divide(fen, start.chess960);
        // Comparing the maps checks the move texts and the count below each move together. The
        // first difference ends the test and prints the FEN to reproduce it.
        ASSERT_EQ(ours, theirs) << (start.chess960 ? "Chess960 " : "") << fen;
        ++compared;
    }
    std::cout << "compared " << compared << " positions with stockfish\n";
}

TEST(Chess960Start, StandardNumberingGivesTheKnownArrangements) {
    // Number 518 is the ordinary start position; 0 and 959 are the two ends of the numbering. The
    // castling rights are written as KQkq for these arrangements too, not as rook files.
    EXPECT_EQ(chess960_start(518), StartPositionFen);
    EXPECT_EQ(chess960_start(0), "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1");
    EXPECT_EQ(chess960_start(959), "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1");
}

}  // namespace
}  // namespace korvane::test
