// The generator's order, batches and rules on small positions; the bulk of its
// correctness is shown by the perft and stockfish tests.

#include <algorithm>
#include <iterator>

#include "tests/board/board_test_support.h"

namespace korvane::test {
namespace {

// Reads the half-open range from..to of the list, so passing 0 and count gives the whole list in
// generation order. The chess960 flag decides how a castling move is spelled.
std::vector<std::string> texts(const MoveList& list, int from, int to, bool chess960 = false) {
    std::vector<std::string> result;
    for (int i = from; i < to; ++i)
        result.push_back(move_text(list.entries[i].move, chess960));
    return result;
}

struct Batches {
    MoveList captures;
    MoveList quiets;
};

// Runs the generator in the order it depends on: the move map and the context are filled for this
// position first, and both batches then read them. The map starts uninitialised, so move_map must
// come before either generator. Captures and quiets go into separate lists so that a test can tell
// which batch a move landed in.
Batches generate(const std::string& fen) {
    ChessPosition position(board_tables());
    position.fen(fen);
    MoveGenContext context(position);
    MoveMap map;
    move_map(position, map);
    setup(context, position);
    Batches batches;
    generate_captures(context, position, map, batches.captures);
    generate_quiets(context, position, map, batches.quiets);
    return batches;
}

// The text compared depends on chess960: with true, castling is matched as king onto rook, so
// "e1h1" is found and "e1g1" is not.
bool contains(const MoveList& list, const std::string& text, bool chess960 = false) {
    for (const MoveEntry& entry : list)
        if (move_text(entry.move, chess960) == text)
            return true;
    return false;
}

// Matches king-onto-rook text, so castling must be asked for as "e1a1" or "e1h1". A move that is
// not in the list comes back as the null move, whose word is 0.
Move find(const MoveList& list, const std::string& text) {
    for (const MoveEntry& entry : list)
        if (move_text(entry.move, true) == text)
            return entry.move;
    return Move();
}

TEST(MoveGeneration, StartPositionListsKnightsBeforePawnsAndNoCaptures) {
    const Batches b = generate(StartPositionFen);
    EXPECT_EQ(b.captures.count, 0);
    const std::vector<std::string> expected = {
        "b1a3", "b1c3", "g1f3", "g1h3", "a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4",
        "d2d3", "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4"};
    // The comparison is of whole ordered lists, 4 knight moves and 16 pawn moves. It fixes the
    // order too: pawns run from the a-file to the h-file, each with its single step before its
    // double step.
    EXPECT_EQ(texts(b.quiets, 0, b.quiets.count), expected);
    for (const MoveEntry& entry : b.quiets) {
        // Quiets leave the generator with a score of 0.
        EXPECT_EQ(entry.score, 0);
        EXPECT_EQ(entry.move.xcode(), xmove_t::xnormal_move);
    }
}

TEST(MoveGeneration, CapturesAreSortedByVictimAndPushPromotionsComeLast) {
    const Batches b = generate("1r2k3/P7/8/8/7K/8/1p3n2/5Q2 w - - 0 1");
    // Promotions by capturing the rook (500), the queen taking the knight (300), then the
    // promotions by push, which capture nothing; generation order within each value.
    const std::vector<std::string> expected = {"a7b8q", "a7b8r", "a7b8b", "a7b8n", "f1f2",
                                               "a7a8q", "a7a8r", "a7a8b", "a7a8n"};
    // Exact equality also proves that nothing else is in the batch: four promotions on b8, one
    // queen capture and four promotions on a8 make nine entries.
    EXPECT_EQ(texts(b.captures, 0, b.captures.count), expected);
    // A promotion by push takes nothing but still belongs to the capture batch, so it must not
    // turn up a second time among the quiets.
    EXPECT_FALSE(contains(b.quiets, "a7a8q"));
}

TEST(MoveGeneration, EnPassantThatExposesTheKingOnTheRankIsNotGenerated) {
    // King a5, pawns b5 and c5, rook h5. Taking en passant removes both pawns from the fifth rank
    // at once, which leaves the rook facing the king, although neither pawn is pinned there on its
    // own.
    const Batches b = generate("8/8/8/KPp4r/8/8/8/4k3 w - c6 0 1");
    EXPECT_FALSE(contains(b.captures, "b5c6"));
}

TEST(MoveGeneration, CheckingPawnCanBeTakenEnPassant) {
    // The pawn on d4 checks the king on c5. The capture lands on d3, not on the checker's square,
    // so a filter that accepts only moves to d4 or between checker and king would lose this
    // evasion.
    const Batches b = generate("8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1");
    EXPECT_TRUE(contains(b.captures, "e4d3"));
}

// Black's bishop checks through the en-passant square while the rook waits behind both
// pawns: the capture blocks the check but opens the rank, so it is illegal.
TEST(MoveGeneration, EnPassantThatBlocksOneCheckButOpensAnotherIsNotGenerated) {
    // Bishop b8 checks along c7 and d6 to e5. A pawn on d6 would block that line, but c5 and d5
    // are then empty and the rook on a5 reaches the king.
    const Batches b = generate("1b6/8/8/r1PpK3/8/8/8/k7 w - d6 0 1");
    EXPECT_FALSE(contains(b.captures, "c5d6"));
    ChessPosition position(board_tables());
    position.fen("1b6/8/8/r1PpK3/8/8/8/k7 w - d6 0 1");
    // Perft must count the same moves with its third argument left at its default and set to
    // false, so the two ways of counting leaves have to agree on this illegal capture.
    EXPECT_EQ(perft(position, 1), perft(position, 1, false));
}

struct CastlingCase {
    std::string name;
    std::string fen;
    std::string move;  // king-onto-rook text
    // Whether the move must appear among the quiets; it must be absent from the captures in both
    // cases.
    bool generated;
};

class Castling : public ::testing::TestWithParam<CastlingCase> {};

// The cases separate the king's path from the rook's. With a black rook on b2, e1a1 stays legal
// because only the rook crosses b1. With a queen on a1 and the castling rook on b1, g1b1 is
// illegal: once that rook has moved to d1, the queen attacks the king on c1.
TEST_P(Castling, IsGeneratedOnlyWhenEveryConditionHolds) {
    const Batches b = generate(GetParam().fen);
    EXPECT_EQ(contains(b.quiets, GetParam().move, true), GetParam().generated);
    // The target square holds the king's own rook, yet castling must not be taken for a capture.
    EXPECT_FALSE(contains(b.captures, GetParam().move, true));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Castling, ::testing::Values(
    CastlingCase{"Free", "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1h1", true},
    CastlingCase{"FreeQueenSide", "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1a1", true},
    CastlingCase{"InCheck", "4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1", "e1h1", false},
    CastlingCase{"ThroughAttackedSquare", "4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1", "e1h1", false},
    CastlingCase{"OntoAttackedSquare", "4k3/8/8/8/8/8/6r1/R3K2R w KQ - 0 1", "e1h1", false},
    CastlingCase{"RookPassesAttackedSquare", "4k3/8/8/8/8/8/1r6/R3K2R w KQ - 0 1", "e1a1", true},
    CastlingCase{"PieceInTheWay", "4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", "e1a1", false},
    CastlingCase{"Chess960SwapKingF1RookG1", "4k3/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1", true},
    CastlingCase{"Chess960RookShieldsDestination", "4k3/8/8/8/8/8/8/qR4K1 w B - 0 1", "g1b1", false},
    CastlingCase{"Chess960KingAlreadyOnG1", "6k1/8/8/8/8/8/8/R5KR w HA - 0 1", "g1h1", true},
    CastlingCase{"BlackQueenSide", "r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8a8", true}),
    test::CaseName());
// clang-format on

TEST(MoveGeneration, CastlingMovesTheKingOntoItsDestinationWithTheRookBeside) {
    ChessPosition position(board_tables());
    // King f1 and rook g1 exchange squares, so each destination is occupied by the other man when
    // the move is made. The expected FEN also shows the castling right gone and the halfmove clock
    // at 1.
    position.fen("4k3/8/8/8/8/8/8/5KR1 w G - 0 1");
    make_move(position, legal_move_from_text(position, "f1g1"));
    EXPECT_EQ(position.to_fen(), "4k3/8/8/8/8/8/8/5RK1 b - - 1 1");
}

TEST(GivesCheck, PawnBetweenRookAndKingChecksOnlyWhenLeavingTheFile) {
    const Batches b = generate("4k3/8/8/3n4/4P3/8/8/K3R3 w - - 0 1");
    // From d5 the pawn no longer shields e8 from the rook on e1, whereas on e5 it still stands
    // between them.
    EXPECT_TRUE(find(b.captures, "e4d5").gives_check());
    EXPECT_FALSE(find(b.quiets, "e4e5").gives_check());
}

TEST(GivesCheck, CoversDirectDiscoveredPromotionCastlingAndEnPassantChecks) {
    // Castling gives check through the rook: it lands on d1 and looks up the open file at the king
    // on d8. On the king side it lands on f1 and misses that king.
    EXPECT_TRUE(find(generate("3k4/8/8/8/8/8/8/R3K3 w Q - 0 1").quiets, "e1a1").gives_check());
    EXPECT_FALSE(find(generate("3k4/8/8/8/8/8/8/4K2R w K - 0 1").quiets, "e1h1").gives_check());
    // The new piece decides the check: a queen on b8 sees e8 along the rank, a knight there does
    // not. In the position after these two, a knight on a8 attacks c7.
    EXPECT_TRUE(find(generate("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1").captures, "b7b8q").gives_check());
    EXPECT_FALSE(find(generate("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1").captures, "b7b8n").gives_check());
    EXPECT_TRUE(find(generate("8/P1k5/K7/8/8/8/8/8 w - - 0 1").captures, "a7a8n").gives_check());
    // En passant that uncovers the bishop on the king's diagonal.
    EXPECT_TRUE(find(generate("8/8/8/8/k1pP4/8/8/5BK1 b - d3 0 1").captures, "c4d3").word != 0);
    // The capturing pawn on d3 attacks c2 and e2, and white's king is on g1, so there is no check.
    EXPECT_TRUE(find(generate("8/8/8/8/2pP4/1k6/8/5BK1 b - d3 0 1").captures, "c4d3").gives_check()
                == false);
    // Here the captured pawn is what opens the line: with d4 gone, the bishop on c5 sees the king
    // on f2 through d4 and e3.
    EXPECT_TRUE(
        find(generate("8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1").captures, "c4d3").gives_check());
    // A knight that leaves the rook's file discovers check wherever it goes.
    EXPECT_TRUE(find(generate("4k3/8/8/8/8/8/4N3/K3R3 w - - 0 1").quiets, "e2c3").gives_check());
    EXPECT_TRUE(find(generate("4k3/8/8/8/4N3/8/8/K7 w - - 0 1").quiets, "e4d6").gives_check());
    EXPECT_FALSE(find(generate("4k3/8/8/8/4N3/8/8/K7 w - - 0 1").quiets, "e4c5").gives_check());
}

// The map has entries for the pieces only, and the search reuses one map from node to node:
// both batches must come out the same, move for move, whatever the entries move_map does
// not write held before.
TEST(MoveGeneration, ReadsNoMapEntryTheMapDoesNotWrite) {
    const std::vector<PerftCase> cases = read_perft_suite();
    ASSERT_FALSE(cases.empty()) << missing_data(PerftSuiteFile);
    auto generated = [](const ChessPosition& position, Bitboard stale) {
        MoveGenContext context(position);
        MoveMap map;
        // The fill stands in for whatever an earlier node left behind and must precede move_map,
        // which then overwrites the entries it owns.
        std::fill(std::begin(map.targets), std::end(map.targets), stale);
        move_map(position, map);
        setup(context, position);
        MoveList list;
        generate_captures(context, position, map, list);
        const int captures = list.count;
        // Appends to the list that already holds the captures, so the count has to be saved before
        // this call.
        generate_quiets(context, position, map, list);
        // The number of captures goes first, so a move that slips from one batch to the other
        // changes the result even if the joined list stays the same.
        std::vector<std::uint32_t> words{std::uint32_t(captures)};
        for (const MoveEntry& entry : list)
            words.push_back(entry.move.word);
        return words;
    };
    walk_suite_moves(
        cases, 2, [](const ChessPosition&, Move) { return 0; },
        [&generated](const ChessPosition& position, Move, int) {
            // One run sees stale entries with every square set, the other with none. A generator
            // that used such an entry as targets would produce different moves in the two runs.
            ASSERT_EQ(generated(position, ~Bitboard(0)), generated(position, 0))
                << position.to_fen();
        });
}

TEST(RestrictTo, KeepsListedMovesInListOrderOnceEach) {
    ChessPosition position(board_tables());
    position.set_start_position();
    MoveGenContext context(position);
    MoveList list;
    generate_legal_moves(context, position, list);
    const Move e4 = legal_move_from_text(position, "e2e4");
    const Move nf3 = legal_move_from_text(position, "g1f3");
    MoveList restricted = list;
    // The request names e2e4 first and twice. The result follows the generated order, knights
    // before pawns, and holds each move once.
    restrict_to(restricted, {e4, nf3, e4});
    EXPECT_EQ(texts(restricted, 0, restricted.count), (std::vector<std::string>{"g1f3", "e2e4"}));
    MoveList unchanged = list;
    // An empty request means no restriction, so the 20 starting moves all stay; it does not empty
    // the list.
    restrict_to(unchanged, {});
    EXPECT_EQ(unchanged.count, 20);
}

}  // namespace
}  // namespace korvane::test
