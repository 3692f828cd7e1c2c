#pragma once

// The data files of the tests and benchmarks, kept in the repository under tests/data (its
// README says where each comes from). A caller that cannot read one must fail, naming the
// file: quietly testing less would pass a broken checkout.

#include <fstream>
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

}  // namespace korvane::test
