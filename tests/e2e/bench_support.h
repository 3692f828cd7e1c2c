#pragma once

// Runs "bench" in a fresh engine and checks the layout of every line it prints.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "protocol/bench.h"
#include "tests/e2e/engine_process.h"
#include "tests/e2e/session_support.h"

namespace korvane::e2e {

inline const std::string Rule = "-------------------------------------";

// Floating-point figures in the stream's default notation.
inline const std::string Float = "[0-9]+(?:\\.[0-9]+)?(?:e[+-][0-9]+)?";

struct BenchFigures {
    std::vector<std::string> results;  // nodes, eval and bestmove of each position
    long long total_nodes = 0;
};

// Runs "bench" after `before`, checks every line's layout, and returns the figures that
// must not change between runs.
inline BenchFigures run_bench(const std::string& before) {
    EngineProcess engine;
    engine.send(before + "bench\n");
    // Lines of searches made before the bench come first.
    std::vector<std::string> all;
    for (const std::string& line : engine.read_through("nps:  \t", search_timeout() * 10)) {
        if (!all.empty() || line.rfind("position: ", 0) == 0)
            all.push_back(line);
    }
    if (const auto last = engine.read_line(answer_timeout()))
        all.push_back(*last);
    BenchFigures figures;
    if (all.size() != 10u) {
        ADD_FAILURE() << testing::PrintToString(all);
        return figures;
    }
    long long sum = 0;
    for (int i = 0; i < 5; ++i) {
        const std::regex layout(std::string("position: ") + BenchPositions[i]
                                + "\t  depth=12  nps=[0-9]+  nodes=([0-9]+)  time=" + Float
                                + "  ebf=" + Float
                                + "  eval=(-?[0-9]+)  bestmove ([a-h][1-8][a-h][1-8][qrbn]?)");
        std::smatch match;
        EXPECT_TRUE(std::regex_match(all[i], match, layout)) << all[i];
        if (match.empty())
            continue;
        sum += std::stoll(match[1]);
        figures.results.push_back(match[1].str() + " " + match[2].str() + " " + match[3].str());
        EXPECT_TRUE(contains(legal_moves(std::string("position fen ") + BenchPositions[i]),
                             match[3].str()));
    }
    EXPECT_EQ(all[5], Rule);
    std::smatch total;
    EXPECT_TRUE(std::regex_match(all[6], total, std::regex("nodes: \t([0-9]+)"))) << all[6];
    if (!total.empty())
        figures.total_nodes = std::stoll(total[1]);
    EXPECT_EQ(figures.total_nodes, sum);
    EXPECT_TRUE(std::regex_match(all[7], std::regex("time: \t[0-9]+"))) << all[7];
    EXPECT_TRUE(std::regex_match(all[8], std::regex("nps:  \t[0-9]+"))) << all[8];
    EXPECT_EQ(all[9], Rule);
    return figures;
}

}  // namespace korvane::e2e
