#pragma once

// The Modern style's static evaluation: a sum of weights times integer feature counts,
// tapered between a middle-game and an end-game sum by the game phase, with the end-game
// part scaled down in drawish material. Being linear in its weights, the same terms also
// produce a trace (the count of every weight) from which a tuner fits the weights to game
// results: both uses run one template over the terms with a different accumulator, so
// they cannot disagree.
//
// One ModernEvaluation per searcher, bound for life to the position the search works on.
// It keeps a material cache and a pawn-structure cache; both hold pure functions of their
// keys and the weights, so clearing them changes speed, never a score.

#include <array>
#include <cstdint>
#include <memory>

#include "board/chess_position.h"
#include "evaluation/material.h"
#include "evaluation/modern/modern_weights.h"
#include "platform/prefetch.h"

namespace korvane::modern {

inline constexpr int MiddleGamePhase = 24;
inline constexpr int FullScale = 128;

struct EvalTrace {
    // White's count minus Black's, per weight (tempo: +1 White to move, -1 Black).
    std::array<std::int16_t, WeightCount> coefficients{};
    // 0..24: knights and bishops 1, rooks 2, queens 4, capped at 24 (24 = middle game).
    int phase = 0;
    // 0..128, the end-game scale.
    int scale = FullScale;
    // A special ending recogniser decided the score; the weights played no part.
    bool recognised = false;
};

// The one formula the engine and the tuner share, White's point of view, centipawns.
constexpr int tapered_score(int mg, int eg, int phase, int scale) {
    return (mg * phase * FullScale + eg * (MiddleGamePhase - phase) * scale)
           / (MiddleGamePhase * FullScale);
}

class ModernEvaluation {
public:
    // The weights are copied; the position must outlive the evaluation.
    explicit ModernEvaluation(const ChessPosition& position,
                              const Weights& weights = fitted_weights());
    ModernEvaluation(const ModernEvaluation&) = delete;
    ModernEvaluation& operator=(const ModernEvaluation&) = delete;

    // Centipawns from the side to move's point of view.
    int evaluate();
    // Whether the material is one of the endings the recognisers score: evaluate() then
    // gives their exact, drawn or guiding value rather than the weights' sum alone.
    bool recognises_ending() {
        return material_table.probe(position.material).kind != EndgameKind::none;
    }
    // Forget the caches (a new game).
    void clear();
    // Starts loading the pawn-cache slot of a structure the search is about to evaluate.
    void prefetch_pawns(std::uint64_t pawn_key) const {
        prefetch(&pawn_cache[std::uint32_t(pawn_key) & (PawnCacheSize - 1)]);
    }
    // The same evaluation of the bound position, as coefficients.
    void trace(EvalTrace& out);

    // The cached analysis of one pawn structure. The passers and the attack sets feed the
    // terms that also depend on the pieces; mg and eg are the pawn-only terms' sums.
    struct PawnEntry {
        std::uint64_t key = 0;
        std::array<Bitboard, 2> passed{};
        std::array<Bitboard, 2> attacks{};
        // Every square a side's pawns attack now or may attack after advancing.
        std::array<Bitboard, 2> attack_span{};
        std::int32_t mg = 0;
        std::int32_t eg = 0;
        bool filled = false;
    };

private:
    // A few thousand entries catch nearly every pawn structure a search meets again.
    static constexpr std::uint32_t PawnCacheSize = 1u << 12;

    const ChessPosition& position;
    const Weights weights;
    MaterialHashTable material_table;
    std::unique_ptr<PawnEntry[]> pawn_cache;

    const PawnEntry& probe_pawns();
};

}  // namespace korvane::modern
