// Arbitrary bytes as FEN text. Text the position refuses must be refused with a logic
// error; text it accepts must give a position whose FEN output reads back as the same
// position, and whose every legal move can be made and taken back with the keys equal to
// keys computed afresh, no king left in check, and the position restored exactly.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "tests/fuzz/fuzz_support.h"

namespace korvane::fuzz {
namespace {

struct Snapshot {
    std::string fen;
    std::uint64_t key;
    std::size_t states;
    std::size_t history;
    std::size_t key_stack;
    MaterialState material;

    explicit Snapshot(const ChessPosition& p)
        : fen(p.to_fen()),
          key(p.full_key()),
          states(p.states.size()),
          history(p.key_history.size()),
          key_stack(p.keys.piece_key_stack().size()),
          material(p.material) {}

    bool operator==(const Snapshot& other) const {
        return fen == other.fen && key == other.key && states == other.states
               && history == other.history && key_stack == other.key_stack
               && material == other.material;
    }
};

// The generator's count path (used for the last ply of perft) must agree with its list.
void require_consistent_counts(ChessPosition& position, std::size_t listed) {
    MoveGenContext context(position);
    const int counted = count_legal_moves(context, position);
    require(std::size_t(counted) == listed, position.to_fen() + ": count_legal_moves "
                                                + std::to_string(counted) + " but "
                                                + std::to_string(listed) + " moves listed");
}

// Each move's own text names that move again, check bit included.
void require_text_round_trip(ChessPosition& position, Move m) {
    const std::string text = move_text(m, true);
    const Move read = legal_move_from_text(position, text);
    require(read == m, position.to_fen() + ": text " + text + " reads back as another move");
}

void exercise_replies(ChessPosition& position, const std::string& line) {
    for (const Move reply : legal_moves(position)) {
        make_move(position, reply);
        require(!mover_king_exposed(position),
                line + " " + move_text(reply, true) + " leaves the king in check");
        unmake_move(position);
    }
}

void exercise_moves(ChessPosition& position) {
    const Snapshot before(position);
    const std::vector<Move> moves = legal_moves(position);
    require_consistent_counts(position, moves.size());
    for (const Move m : moves) {
        require_text_round_trip(position, m);
        make_move(position, m);
        const std::string line = before.fen + " " + move_text(m, true);
        require(!mover_king_exposed(position), line + " leaves the king in check");
        require_matches_fresh_position(position, line);
        exercise_replies(position, line);
        unmake_move(position);
        require(Snapshot(position) == before, line + " is not taken back exactly");
    }
}

}  // namespace
}  // namespace korvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ChessPosition position(test::board_tables());
    try {
        position.fen(text);
    } catch (const std::logic_error&) {
        return 0;
    }
    fuzz::require_matches_fresh_position(position, "set from FEN");
    fuzz::exercise_moves(position);
    return 0;
}
