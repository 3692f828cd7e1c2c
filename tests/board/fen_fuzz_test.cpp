// Random mutations of valid FEN texts (fixed seed): every text is either rejected with a
// logic error or gives a position whose every legal move can be made and taken back with
// all invariants intact and no king left in check.

#include <stdexcept>

#include "tests/board/board_test_support.h"

namespace korvane::test {
namespace {

// Damages known FEN texts with one to three random edits each and loads the results into one
// reused position. Texts that throw std::logic_error are skipped; the others go to exercise, which
// plays each legal move and each reply, checks king safety and compares the state with a rebuilt
// one. split and join take a text apart into fields and back, so mutate can edit one field at a
// time. Another exception type is not caught and fails the test.
constexpr int Mutations = 6000;

std::vector<std::string> base_fens(const std::vector<PerftCase>& suite) {
    std::vector<std::string> fens;
    for (const PerftCase& c : suite)
        fens.push_back(c.fen);
    // The fixed texts add an en passant square, non-zero clocks and file-letter rights, whatever
    // the suite holds.
    fens.push_back(StartPositionFen);
    fens.push_back("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    fens.push_back("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 20");
    fens.push_back("1r2k1r1/8/8/8/8/8/8/1R2K1R1 w BGbg - 0 1");
    return fens;
}

char random_of(const std::string& alphabet, std::mt19937& rng) {
    return alphabet[rng() % alphabet.size()];
}

std::vector<std::string> split(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> words;
    std::string word;
    while (stream >> word)
        words.push_back(word);
    return words;
}

std::string join(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words)
        text += (text.empty() ? "" : " ") + w;
    return text;
}

std::string mutate(std::string fen, std::mt19937& rng) {
    static const std::string PlacementChars = "pnbrqkPNBRQK12345678/";
    std::vector<std::string> f = split(fen);
    // With at least two characters, erasing one cannot empty the placement, which join would
    // otherwise lose as a field.
    if (f.empty() || f[0].size() < 2)
        return fen;
    // Padding to six fields keeps f[1] to f[4] in range after an earlier edit has cut the text
    // short.
    f.resize(std::max<std::size_t>(f.size(), 6), "-");
    std::string& placement = f[0];
    switch (rng() % 9) {
    case 0: placement[rng() % placement.size()] = random_of(PlacementChars, rng); break;
    case 1:
        placement.insert(placement.begin() + long(rng() % placement.size()),
                         random_of(PlacementChars, rng));
        break;
    case 2: placement.erase(placement.begin() + long(rng() % placement.size())); break;
    case 3: {
        // Zero to four letters, repeats allowed; none at all is written as "-" so that the later
        // fields keep their places.
        std::string rights;
        for (int i = int(rng() % 5); i > 0; --i)
            rights += random_of("KQkqABCDEFGHabcdefgh", rng);
        f[2] = rights.empty() ? "-" : rights;
        break;
    }
    // Braces evaluate left to right, so the file is drawn before the rank.
    case 4: f[3] = std::string{random_of("abcdefgh", rng), random_of("12345678", rng)}; break;
    case 5: f[1] = f[1] == "w" ? "b" : "w"; break;
    case 6:
        std::swap(placement[rng() % placement.size()], placement[rng() % placement.size()]);
        break;
    // Values reach 69999, past the 65535 that sixteen bits can hold.
    case 7: f[4] = std::to_string(rng() % 70000); break;
    // Keeps between one and all of the fields, so the placement always stays.
    default: f.resize(1 + rng() % f.size()); break;
    }
    return join(f);
}

bool king_exposed(const ChessPosition& position) {
    // Meant to be called after a move: the side that made it is the one no longer to move.
    const Side mover = position.side_to_move() ^ 1;
    return position.attackers_of(position.king_square(mover), mover ^ 1) != 0;
}

void exercise(ChessPosition& position) {
    const std::string fen = position.to_fen();
    const std::uint64_t key = position.full_key();
    ASSERT_LE(legal_moves(position).size(), std::size_t(MaxMoves));
    for (const Move m : legal_moves(position)) {
        make_move(position, m);
        ASSERT_FALSE(king_exposed(position)) << fen << " " << move_text(m, true);
        expect_matches_fresh_position(position);
        for (const Move reply : legal_moves(position)) {
            make_move(position, reply);
            ASSERT_FALSE(king_exposed(position))
                << fen << " " << move_text(m, true) << " " << move_text(reply, true);
            unmake_move(position);
        }
        unmake_move(position);
        // Checked after each move, so a faulty unmake is caught before the next move builds on it.
        ASSERT_EQ(position.to_fen(), fen);
        ASSERT_EQ(position.full_key(), key);
    }
}

TEST(FenFuzz, MutatedTextsAreRejectedOrGivePlayablePositions) {
    const std::vector<PerftCase> suite = read_perft_suite();
    ASSERT_FALSE(suite.empty()) << missing_data(PerftSuiteFile);
    const std::vector<std::string> bases = base_fens(suite);
    std::mt19937 rng(7771);
    // Reused after rejected texts too, so an accepted text must load correctly over whatever a
    // failed one left.
    ChessPosition position(board_tables());
    int accepted = 0;
    for (int i = 0; i < Mutations; ++i) {
        std::string fen = bases[rng() % bases.size()];
        for (int n = 1 + int(rng() % 3); n > 0; --n)
            fen = mutate(fen, rng);
        try {
            position.fen(fen);
        } catch (const std::logic_error&) {
            continue;
        }
        ++accepted;
        // Failures inside exercise report to_fen's wording; the trace adds the mutated text
        // itself.
        SCOPED_TRACE(fen);
        exercise(position);
        // A fatal assertion leaves only exercise, possibly with moves still made, so the loop has
        // to stop here.
        if (HasFatalFailure())
            return;
    }
    std::cout << accepted << " of " << Mutations << " mutated texts accepted\n";
}

}  // namespace
}  // namespace korvane::test
