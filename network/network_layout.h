#pragma once

// The shape and the integer scales of the network the engine carries. The build embeds the
// network file only when its header agrees with these (cmake/embed_network.cmake reads the
// hidden size and the activation from this header), so a file of another shape fails the
// build instead of being misread.
//
// The bounds below are what keeps the integer evaluation exact: the trainer clips every
// weight to +-1.98 before it quantises, the file reader and the embedding step refuse a
// weight beyond the rounded clip, and the static_asserts check that no sum can then leave
// its type. Widening the hidden layer or changing a scale is checked here at compile time.

#include <cstdint>
#include <limits>

#include "network/features.h"

namespace korvane::network {

enum class Activation : std::uint32_t { clipped_relu = 0, squared_clipped_relu = 1 };

inline constexpr int HiddenSize = 128;
inline constexpr Activation HiddenActivation = Activation::clipped_relu;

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
