// The network inside a search thread: the accumulators the worker brings up to date lazily,
// from the input changes its moves recorded, equal a refresh from the board at every point
// of random lines (every kind of move, null moves, take-backs, catching up over several
// plies), and the evaluation cache never serves one evaluation's score to another.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "evaluation/modern/modern_evaluation.h"
#include "network/accumulator.h"
#include "network/network_evaluation.h"
#include "tests/support/case_name.h"
#include "tests/support/data_files.h"
#include "tests/tree_search/search_rig.h"
#include "tree_search/search_worker.h"

namespace korvane {
namespace {

using test::LockingListener;

constexpr StylePolicy NetworkPolicy{.evaluation = EvaluationKind::network};
constexpr StylePolicy FittedPolicy{.evaluation = EvaluationKind::modern};
constexpr StylePolicy DesignedPolicy{.evaluation = EvaluationKind::designed};

// A worker on a position of its own, as every search thread has.
struct WorkerRig {
    SharedTables tables{6};
    ChessPosition position{tables.board};
    SearchLimits limits;
    SearchStatus status;
    LockingListener listener;
    SearchWorker worker{position, tables, limits, status, listener};

    explicit WorkerRig(const std::string& fen) { position.fen(fen); }
};

network::Accumulator refreshed(const ChessPosition& position) {
    network::Accumulator accumulator;
    network::refresh(accumulator, position.board);
    return accumulator;
}

// How often each kind of move the accumulators must follow was made, so that the walk can
// show it met them all.
struct MoveKinds {
    int standard_castling = 0;
    int chess960_castling = 0;
    int en_passant = 0;
    int promotion_capture = 0;
    int promotion_quiet = 0;
    int null_move = 0;
    std::uint64_t made = 0;

    void count(Move m, bool chess960) {
        ++made;
        const MoveCode code = m.code();
        if (m.is_null())
            ++null_move;
        else if (code == MoveCode::castling)
            ++(chess960 ? chess960_castling : standard_castling);
        else if (code == MoveCode::en_passant)
            ++en_passant;
        else if (is_promotion(code))
            ++(m.capture() != no_piece ? promotion_capture : promotion_quiet);
    }
};

// The walk stays well inside the worker's ply stack.
constexpr int MaxWalkPly = 60;
constexpr int StepsPerWalk = 3200;

// A random line through the position: moves (castling, en passant and promotions favoured,
// since a random pick seldom meets them), null moves and take-backs. With `every_step` the
// accumulator is compared after every make and take-back; otherwise only now and then, so
// that it catches up over several plies at once.
void walk(WorkerRig& rig,
          std::mt19937_64& random,
          bool chess960,
          bool every_step,
          MoveKinds& kinds) {
    SearchWorker& worker = rig.worker;
    worker.begin_search(NetworkPolicy);
    worker.return_to_root();
    std::vector<bool> null_at_ply(MaxWalkPly + 1, false);
    for (int step = 0; step < StepsPerWalk; ++step) {
        const std::vector<Move> moves = test::legal_moves(rig.position);
        const int ply = worker.ply();
        const std::uint64_t roll = random() % 16;
        const bool may_pass = !rig.position.in_check() && (ply == 0 || !null_at_ply[ply]);
        if (ply > 0 && (roll < 5 || moves.empty() || ply == MaxWalkPly)) {
            worker.unmake_child();
        } else if (moves.empty()) {
            break;
        } else if (roll == 5 && may_pass) {
            worker.make_child(MoveEntry{});
            null_at_ply[ply + 1] = true;
            kinds.count(Move{}, chess960);
        } else {
            std::vector<Move> special;
            for (Move m : moves) {
                if (m.code() != MoveCode::normal_move)
                    special.push_back(m);
            }
            const std::vector<Move>& pool = !special.empty() && roll % 2 ? special : moves;
            const Move m = pool[random() % pool.size()];
            worker.make_child(MoveEntry{m, 0});
            null_at_ply[ply + 1] = false;
            kinds.count(m, chess960);
        }
        if (every_step || random() % 4 == 0) {
            ASSERT_EQ(worker.current_accumulator(), refreshed(rig.position))
                << "after step " << step << " at ply " << worker.ply() << ": "
                << rig.position.to_fen();
        }
    }
    while (worker.ply() > 0)
        worker.unmake_child();
}

TEST(NetworkAccumulatorWalkTest, LazyUpdatesEqualARefreshAlongRandomLines) {
    const std::vector<test::PerftCase> suite = test::read_perft_suite();
    ASSERT_FALSE(suite.empty()) << test::missing_data(test::PerftSuiteFile);
    std::mt19937_64 random(20270103);
    MoveKinds kinds;
    for (const test::PerftCase& c : suite) {
        SCOPED_TRACE(c.name + ": " + c.fen);
        WorkerRig rig(c.fen);
        for (bool every_step : {true, false}) {
            walk(rig, random, c.chess960, every_step, kinds);
            if (testing::Test::HasFatalFailure())
                return;
            EXPECT_EQ(rig.position.to_fen(), test::position_from(c.fen)->to_fen());
        }
    }
    EXPECT_GE(kinds.made, 100'000u);
    EXPECT_GT(kinds.standard_castling, 0);
    EXPECT_GT(kinds.chess960_castling, 0);
    EXPECT_GT(kinds.en_passant, 0);
    EXPECT_GT(kinds.promotion_capture, 0);
    EXPECT_GT(kinds.promotion_quiet, 0);
    EXPECT_GT(kinds.null_move, 0);
}

// A search begins at a position set after the last one ended: its root must be refreshed,
// not carried over from the position before.
TEST(NetworkAccumulatorWalkTest, ABeginningSearchRefreshesTheRoot) {
    WorkerRig rig(StartPositionFen);
    rig.worker.begin_search(NetworkPolicy);
    rig.worker.return_to_root();
    (void)rig.worker.current_accumulator();
    rig.position.fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    rig.worker.set_position();
    rig.worker.begin_search(NetworkPolicy);
    EXPECT_EQ(rig.worker.current_accumulator(), refreshed(rig.position));
}

struct EvaluationKindCase {
    std::string name;
    std::string fen;
    bool recognised;  // an ending the fitted evaluation's recognisers score
};

void PrintTo(const EvaluationKindCase& c, std::ostream* os) { *os << c.name; }

class NetworkEvaluationKindTest : public testing::TestWithParam<EvaluationKindCase> {};

// The first score a fresh worker gives the position in a search of this kind.
int fresh_score(const std::string& fen, const StylePolicy& policy) {
    WorkerRig rig(fen);
    rig.worker.begin_search(policy);
    rig.worker.return_to_root();
    return rig.worker.evaluate();
}

// The worker's cache is shared by every evaluation a search may run with; switching the
// style between searches must never let one evaluation's remembered score stand for
// another's.
TEST_P(NetworkEvaluationKindTest, EachKindGetsItsOwnScoreWhateverRanBefore) {
    const EvaluationKindCase& c = GetParam();
    WorkerRig rig(c.fen);
    const int designed_score = fresh_score(c.fen, DesignedPolicy);
    const int fitted_score = fresh_score(c.fen, FittedPolicy);
    const int network_score = fresh_score(c.fen, NetworkPolicy);
    // The network plays outside the recognised endings, the recognisers inside them.
    EXPECT_EQ(fitted_score, modern::ModernEvaluation(rig.position).evaluate());
    if (c.recognised) {
        EXPECT_EQ(network_score, fitted_score);
    } else {
        EXPECT_EQ(network_score, network::evaluate(rig.position.board));
        ASSERT_NE(designed_score, network_score) << "agreeing scores cannot show a mix-up";
        ASSERT_NE(fitted_score, network_score) << "agreeing scores cannot show a mix-up";
    }

    const std::vector<std::pair<StylePolicy, int>> sequence = {
        {DesignedPolicy, designed_score}, {NetworkPolicy, network_score},
        {FittedPolicy, fitted_score},     {NetworkPolicy, network_score},
        {DesignedPolicy, designed_score}, {NetworkPolicy, network_score}};
    for (const auto& [policy, expected] : sequence) {
        rig.worker.begin_search(policy);
        rig.worker.return_to_root();
        EXPECT_EQ(rig.worker.evaluate(), expected) << "kind " << int(policy.evaluation);
        // The second look comes from the cache.
        EXPECT_EQ(rig.worker.evaluate(), expected) << "kind " << int(policy.evaluation);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Positions,
    NetworkEvaluationKindTest,
    testing::Values(
        EvaluationKindCase{"Middlegame",
                           "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                           false},
        EvaluationKindCase{"BlackToMove",
                           "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", false},
        // King and rook against king: the recognisers drive the lone king to the edge.
        EvaluationKindCase{"RecognisedRookMate", "8/8/3k4/8/8/8/8/R3K3 w - - 0 1", true},
        // King and pawn against king, held by the defender in front of the pawn: a draw.
        EvaluationKindCase{"RecognisedPawnDraw", "4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", true}),
    test::CaseName());

}  // namespace
}  // namespace korvane
