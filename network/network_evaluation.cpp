#include "network/network_evaluation.h"

#include "network/embedded_network.h"

namespace korvane::network {

int evaluate(const Accumulator& accumulator, Side side_to_move) {
    return output_score<HiddenActivation>(accumulator.values[side_to_move],
                                          accumulator.values[side_to_move ^ 1],
                                          EmbeddedOutputWeights, EmbeddedOutputBias);
}

int evaluate(const BoardPosition& board) {
    Accumulator accumulator;
    refresh(accumulator, board);
    return evaluate(accumulator, board.side_to_move);
}

}  // namespace korvane::network
