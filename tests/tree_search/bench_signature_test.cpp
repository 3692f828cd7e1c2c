// The benchmark signature: node count, score and best move of a fixed-depth search of each
// benchmark position from a cleared state with a 128 MiB table. Work on speed must leave
// every figure exactly as it is; a change of search or evaluation that moves them must
// update this table on purpose.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tests/tree_search/search_test_support.h"

namespace korvane {
namespace {

using test::CaseName;
using test::SearchRig;

constexpr std::int64_t BenchHashMib = 128;

struct SignatureCase {
    std::string name;
    std::string fen;
    int depth;
    std::uint64_t nodes;
    int score;
    std::string best_move;
};

void PrintTo(const SignatureCase& c, std::ostream* os) { *os << c.name; }

class BenchSignatureTest : public testing::TestWithParam<SignatureCase> {};

TEST_P(BenchSignatureTest, FixedDepthSearchCountsTheSignatureNodes) {
    const SignatureCase& c = GetParam();
    auto rig = std::make_unique<SearchRig>();
    rig->tables.transposition.resize(BenchHashMib);
    rig->set_position(c.fen);
    const FixedDepthResult r = rig->search_cleared(c.depth);
    EXPECT_EQ(r.nodes, c.nodes);
    EXPECT_EQ(r.score, c.score);
    EXPECT_EQ(rig->best_move_text(), c.best_move);
}

constexpr const char* Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* StartNoCastling = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1";
constexpr const char* Middlegame = "r2q2k1/pp1rbppp/4pn2/2P5/1P3B2/6P1/P3QPBP/1R3RK1 w - - 0 1";
constexpr const char* Attack = "r4rk1/1bpp1p1p/p2b2p1/1p1P4/3P3q/3QB2P/PPB2PP1/R4RK1 w - - 0 1";
constexpr const char* Opening =
    "r1bqk2r/pp1p1ppp/2n2n2/4p1B1/1b6/2N1PN2/PPP2PPP/R2QKB1R w KQkq - 0 1";

// The quick build of this file checks depth 8 with every test run; the build with
// KORVANE_FULL_BENCH_SIGNATURE checks depth 12, the benchmark's own depth (8,476,484 nodes in
// all), and is labelled slow.
#ifndef KORVANE_FULL_BENCH_SIGNATURE
INSTANTIATE_TEST_SUITE_P(
    Depth8,
    BenchSignatureTest,
    testing::Values(SignatureCase{"StartPosition", Start, 8, 103994, 21, "g1f3"},
                    SignatureCase{"StartWithoutCastling", StartNoCastling, 8, 104326, 21, "g1f3"},
                    SignatureCase{"Middlegame", Middlegame, 8, 200889, 104, "f1d1"},
                    SignatureCase{"KingsideAttack", Attack, 8, 82565, -18, "a2a4"},
                    SignatureCase{"Opening", Opening, 8, 106184, 26, "f1c4"}),
    CaseName());
#else
INSTANTIATE_TEST_SUITE_P(
    Depth12,
    BenchSignatureTest,
    testing::Values(SignatureCase{"StartPosition", Start, 12, 1801073, 26, "d2d4"},
                    SignatureCase{"StartWithoutCastling", StartNoCastling, 12, 3151444, 23, "g1f3"},
                    SignatureCase{"Middlegame", Middlegame, 12, 834030, 143, "c5c6"},
                    SignatureCase{"KingsideAttack", Attack, 12, 535785, -44, "a2a4"},
                    SignatureCase{"Opening", Opening, 12, 2154152, -12, "g5f6"}),
    CaseName());
#endif

}  // namespace
}  // namespace korvane
