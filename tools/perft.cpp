// korvane-perft: counts the leaves of the legal move tree of a position, for checking the
// move generator against published counts and for measuring its speed.
//   korvane-perft [--divide] [--chess960] "<FEN>" <depth>
// The last line printed is the total alone; --divide first prints "<move>: <count>" per
// root move.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "board/board_tables.h"
#include "board/chess_position.h"
#include "board/make_move.h"
#include "board/move_generation.h"
#include "board/move_text.h"

namespace {

using namespace korvane;

// Bounds both the depth accepted from the command line and the number of move lists that Perft
// allocates, so the recursion cannot index past them.
constexpr int MaxDepth = 64;

struct Options {
    bool divide = false;
    bool chess960 = false;
    std::string fen;
    int depth = 0;
};

// Returns the exit code, so that main can report a problem and leave in one statement.
int usage(const std::string& problem) {
    std::cerr << "korvane-perft: " << problem << "\n"
              << "usage: korvane-perft [--divide] [--chess960] \"<FEN>\" <depth>\n";
    return 2;
}

bool parse_depth(const std::string& text, int& depth) {
    const bool digits_only = text.find_first_not_of("0123456789") == std::string::npos;
    // An empty text passes the digit test, so it needs its own check. The limit of two characters
    // keeps std::stoi within range: "65" is converted and then refused by the bound, while "007"
    // is refused here.
    if (text.empty() || text.size() > 2 || !digits_only)
        return false;
    depth = std::stoi(text);
    return depth <= MaxDepth;
}

class Perft {
public:
    // One list per ply, allocated once: a parent is still iterating over its own list while its
    // children fill theirs.
    explicit Perft(ChessPosition& p) : position(p), context(p), lists(MaxDepth + 1) {}

    // The last ply's moves are counted from the generated list, not made.
    std::uint64_t count(int depth, int ply = 0) {
        if (depth == 0)
            return 1;
        // Saves one make and unmake per leaf. From the starting position at depth 2, each of the
        // 20 moves is made and adds the 20 replies counted here, giving 400.
        if (depth == 1)
            return std::uint64_t(count_legal_moves(context, position));
        MoveList& list = lists[ply];
        generate_legal_moves(context, position, list);
        std::uint64_t nodes = 0;
        // Each move is taken back before the next is made, as the list is valid only for this
        // position. With no legal moves the loop adds nothing and the line counts 0 leaves.
        for (const MoveEntry& entry : list) {
            make_move(position, entry);
            nodes += count(depth - 1, ply + 1);
            unmake_move(position);
        }
        return nodes;
    }

    // Needs a depth of at least 1, since count() would recurse past its end cases on a negative
    // depth. The children start at ply 1, as the root has its own list.
    std::uint64_t divide(int depth, bool chess960) {
        MoveList root;
        generate_legal_moves(context, position, root);
        std::uint64_t total = 0;
        for (const MoveEntry& entry : root) {
            make_move(position, entry);
            const std::uint64_t nodes = count(depth - 1, 1);
            unmake_move(position);
            std::cout << move_text(entry.move, chess960) << ": " << nodes << "\n";
            total += nodes;
        }
        return total;
    }

private:
    ChessPosition& position;
    MoveGenContext context;
    std::vector<MoveList> lists;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--divide")
            options.divide = true;
        else if (arg == "--chess960")
            options.chess960 = true;
        else if (arg.rfind("--", 0) == 0)
            return usage("unknown option " + arg);
        else
            positional.push_back(arg);
    }
    // The FEN has to arrive as one quoted argument, because its spaces would otherwise split it
    // into several.
    if (positional.size() != 2)
        return usage("expected a FEN and a depth");
    options.fen = positional[0];
    if (!parse_depth(positional[1], options.depth))
        return usage("depth must be a number from 0 to " + std::to_string(MaxDepth));

    const auto tables = std::make_unique<BoardTables>();
    ChessPosition position(*tables);
    try {
        position.fen(options.fen);
    } catch (const std::exception& error) {
        return usage(std::string("bad FEN: ") + error.what());
    }

    Perft perft(position);
    const auto start = std::chrono::steady_clock::now();
    // Depth 0 goes to count() even with --divide and gives 1, the position itself.
    const std::uint64_t nodes = options.divide && options.depth > 0
                                    ? perft.divide(options.depth, options.chess960)
                                    : perft.count(options.depth);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Timing goes to stderr, so stdout still ends with the bare total.
    std::cerr << "time " << seconds << " s, " << (seconds > 0 ? nodes / seconds : 0.0)
              << " nodes/s\n";
    std::cout << nodes << std::endl;
    return 0;
}
