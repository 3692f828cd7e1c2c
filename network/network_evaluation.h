#pragma once

// The network's score, with integer arithmetic only:
//
//     clipped ReLU:          (S_us + S_them + c) * OutputScale / (QA * QB)
//     squared clipped ReLU:  ((S_us + S_them) / QA + c) * OutputScale / (QA * QB)
//
// where S_us sums clamp(a, 0, QA) (or its square) times the output weight over the side to
// move's row, S_them the same over the other row with the other half of the output
// weights, and c is the output bias (32 bits, never clipped). Each view's products are
// summed in 32 bits (network_layout.h bounds them) and the two sums added in 64 before the
// one division by QA, and every division truncates as C++ does, so every build gives the
// same number.
//
// With output buckets the formula is the same, with the output weights and bias of the
// bucket the position's men count chooses (output_bucket in network_layout.h).
//
// The hidden size is a parameter so that the trainer's tests can evaluate the small
// networks they make with exactly the engine's arithmetic; the engine uses HiddenSize.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "board/board_position.h"
#include "network/accumulator.h"
#include "network/network_layout.h"

namespace korvane::network {

// One view's activations times its half of the output weights. The square is taken as
// (a * v) * a: an activation times an output weight fits in 16 bits, so both products are
// 16-bit multiplies the compiler pairs into 32-bit sums (pmaddwd), with the same value as
// a * a * v.
template <Activation A, int Hidden = HiddenSize>
std::int32_t view_sum(const std::int16_t* row, const std::int16_t* weights) {
    static_assert(view_sum_fits(A, Hidden), "a view's sum could overflow 32 bits");
    std::int32_t sum = 0;
    for (int i = 0; i < Hidden; ++i) {
        const std::int16_t a = std::int16_t(std::clamp<std::int32_t>(row[i], 0, QA));
        if constexpr (A == Activation::clipped_relu) {
            sum += std::int32_t(a) * weights[i];
        } else {
            const std::int16_t weighted = std::int16_t(a * weights[i]);
            sum += std::int32_t(weighted) * a;
        }
    }
    return sum;
}

// The score in centipawns from the point of view of the side whose row is `us`.
template <Activation A, int Hidden = HiddenSize>
int output_score(const std::int16_t* us,
                 const std::int16_t* them,
                 const std::int16_t* output_weights,
                 std::int32_t output_bias) {
    std::int64_t sum = std::int64_t(view_sum<A, Hidden>(us, output_weights))
                       + view_sum<A, Hidden>(them, output_weights + Hidden);
    if constexpr (A == Activation::squared_clipped_relu)
        sum /= QA;
    return int((sum + output_bias) * OutputScale / (QA * QB));
}

// The same with the output layer of `bucket`, out of layers stored bucket-major: 2H weights
// each, and one bias each.
template <Activation A, int Hidden = HiddenSize>
int bucket_output_score(const std::int16_t* us,
                        const std::int16_t* them,
                        const std::int16_t* output_weights,
                        const std::int32_t* output_biases,
                        int bucket) {
    return output_score<A, Hidden>(us, them, output_weights + std::ptrdiff_t(bucket) * 2 * Hidden,
                                   output_biases[bucket]);
}

// The embedded network's score for the side to move, from an accumulator of the position,
// with the output layer of `bucket`.
int evaluate_bucket(const Accumulator& accumulator, Side side_to_move, int bucket);

// The same with the bucket of a position of `men` men. Inline so that with one bucket the
// count the caller passes is never computed.
inline int evaluate(const Accumulator& accumulator, Side side_to_move, int men) {
    return evaluate_bucket(accumulator, side_to_move, output_bucket(men));
}

// The same from the placement alone (a fresh accumulator), for reports and tests.
int evaluate(const BoardPosition& board);

}  // namespace korvane::network
