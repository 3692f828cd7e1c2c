/*
 * Applies the scoring templates to the embedded network, passing the side to move's row first
 * because the output weights are stored in that order.
 */
#include "network/network_evaluation.h"

#include "network/embedded_network.h"

namespace korvane::network {

int evaluate_bucket(const Accumulator& accumulator, Side side_to_move, int bucket) {
    return bucket_output_score<HiddenActivation>(
        accumulator.values[side_to_move], accumulator.values[side_to_move ^ 1],
        EmbeddedOutputWeights, EmbeddedOutputBiases, bucket);
}

int evaluate(const BoardPosition& board) {
    Accumulator accumulator;
    // Must run first: the accumulator is declared without initial values.
    refresh(accumulator, board);
    return evaluate(accumulator, board.side_to_move, pop_count(board.occupancy));
}

}  // namespace korvane::network
