#pragma once

// The shape and the integer scales of the network the engine carries. The build embeds the
// network file only when its header agrees with these (cmake/embed_network.cmake reads the
// hidden size, the activation and the output bucket count from this header), so a file of
// another shape fails the build instead of being misread.
//
// The bounds below are what keeps the integer evaluation exact: the trainer clips every
// weight to +-1.98 before it quantises, the file reader and the embedding step refuse a
// weight beyond the rounded clip, and the static_asserts check that no sum can then leave
// its type. Widening the hidden layer or changing a scale is checked here at compile time.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "network/features.h"

namespace korvane::network {

enum class Activation : std::uint32_t { clipped_relu = 0, squared_clipped_relu = 1 };

inline constexpr int HiddenSize = 128;
inline constexpr Activation HiddenActivation = Activation::squared_clipped_relu;

// The output layer comes in this many copies, one for each band of men on the board: an
// ending and a middlegame read the same hidden units with weights of their own. One bucket
// is the plain network.
inline constexpr int OutputBuckets = 8;
// A position has 2 to 32 men; the bands split the 32 counts evenly.
inline constexpr int MaxMen = 32;

// The accumulator's scale and the activation's clip.
inline constexpr int QA = 255;
// The output weights' scale.
inline constexpr int QB = 64;
// Centipawns per unit of the trainer's float output.
inline constexpr int OutputScale = 400;

// The trainer keeps every input weight, hidden bias and output weight within +-WeightClip.
inline constexpr float WeightClip = 1.98f;
// The clip times the scale, rounded: the largest magnitude an exported weight can have.
// cmake/embed_network.cmake spells these two out in its range patterns.
inline constexpr int MaxInputWeight = 505;
inline constexpr int MaxOutputWeight = 127;
static_assert(MaxInputWeight == int(WeightClip * QA + 0.5f)
              && MaxOutputWeight == int(WeightClip * QB + 0.5f));

constexpr bool is_bucket_count(int buckets) {
    return buckets > 0 && buckets <= MaxMen && MaxMen % buckets == 0;
}
static_assert(is_bucket_count(OutputBuckets), "the output buckets must divide 32");

// The output bucket of a position with `men` men (kings and pawns included): 32 / buckets
// counts per bucket from two men up, the last bucket also taking the full board. The engine
// and the trainer both choose by this one rule. With one bucket it is 0 whatever the count,
// which the compiler sees, so the engine then spends nothing on counting.
constexpr int output_bucket(int men, int buckets = OutputBuckets) {
    const int men_per_bucket = MaxMen / buckets;
    return std::clamp((men - 2) / men_per_bucket, 0, buckets - 1);
}
static_assert(output_bucket(2, 8) == 0 && output_bucket(5, 8) == 0 && output_bucket(6, 8) == 1
              && output_bucket(29, 8) == 6 && output_bucket(30, 8) == 7 && output_bucket(32, 8) == 7
              && output_bucket(32, 32) == 30 && output_bucket(17, 1) == 0);

// The file stores each weight block as consecutive 16-bit words; the accumulator updates
// work on whole 64-byte lines of them.
static_assert(HiddenSize > 0 && HiddenSize % 32 == 0);

// A view's accumulator is the bias plus at most one weight per man on the board.
static_assert((MaxActiveInputs + 1) * MaxInputWeight <= std::numeric_limits<std::int16_t>::max(),
              "the 16-bit accumulator could overflow");

// Each view's products are summed in 32 bits: H activations of at most QA (or QA squared)
// times an output weight. The squared activation allows at most 260 units.
constexpr bool view_sum_fits(Activation activation, int hidden = HiddenSize) {
    const std::int64_t max_activation =
        activation == Activation::clipped_relu ? QA : std::int64_t(QA) * QA;
    return hidden * max_activation * MaxOutputWeight <= std::numeric_limits<std::int32_t>::max();
}
static_assert(view_sum_fits(HiddenActivation), "a view's sum could overflow 32 bits");
// The squared activation multiplies an activation by an output weight in 16 bits first.
static_assert(QA * MaxOutputWeight <= std::numeric_limits<std::int16_t>::max());

}  // namespace korvane::network
