#pragma once

// The data files of the tests and benchmarks, kept in the repository under tests/data (its
// README says where each comes from). A caller that cannot read one must fail, naming the
// file: quietly testing less would pass a broken checkout.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace korvane::test {

inline constexpr const char* PerftSuiteFile = "perft.epd";
inline constexpr const char* OpeningSuiteFile = "8moves_v3_5k.epd";

inline std::string data_path(const std::string& name) {
    return std::string(KORVANE_SOURCE_DIR) + "/tests/data/" + name;
}

inline std::string missing_data(const std::string& name) {
    return "cannot read " + data_path(name)
           + ", a data file of the repository (see tests/data/README.md)";
}

// The positions of a data file in file order: the FEN of each line that is neither blank
// nor a comment, without anything from the first ';' on. Empty when the file cannot be read.
inline std::vector<std::string> data_fens(const std::string& name) {
    std::ifstream file(data_path(name));
    std::vector<std::string> fens;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::string fen = line.substr(0, line.find(';'));
        fen.erase(fen.find_last_not_of(' ') + 1);
        fens.push_back(fen);
    }
    return fens;
}

struct PerftCase {
    std::string name;
    std::string fen;
    bool chess960 = false;
    std::vector<std::uint64_t> counts;  // counts[d - 1] = perft(d)
};

// Reads "FEN ;D1 n ;D2 n ..." lines of the perft suite; the comment line before each names
// it. Empty when the suite cannot be read.
inline std::vector<PerftCase> read_perft_suite() {
    std::vector<PerftCase> cases;
    std::ifstream file(data_path(PerftSuiteFile));
    std::string line;
    std::string comment;
    bool chess960 = false;
    while (std::getline(file, line)) {
        if (line.rfind("# section: chess960", 0) == 0)
            chess960 = true;
        if (line.empty() || line[0] == '#') {
            if (line.size() > 2)
                comment = line.substr(2);
            continue;
        }
        PerftCase c;
        c.fen = line.substr(0, line.find(';'));
        c.fen.erase(c.fen.find_last_not_of(' ') + 1);
        c.chess960 = chess960;
        std::istringstream fields(line.substr(line.find(';')));
        std::string tag;
        std::uint64_t n;
        while (fields >> tag >> n)
            c.counts.push_back(n);
        c.name = comment;
        cases.push_back(c);
    }
    return cases;
}

}  // namespace korvane::test
