#pragma once

// The material record every position carries: piece counts packed into one 64-bit
// signature, an additive 32-bit key that indexes the material cache, and the game phase
// derived from the signature. A capture or promotion changes it by one or two additions,
// so the record follows make and unmake at almost no cost; score, phase and endgame kind
// are then pure functions of one word.
//
// It is board bookkeeping, kept by make and unmake like the keys; the evaluation reads it
// (material score, phase, endgame kind) but the board knows nothing of the evaluation.

#include <array>
#include <cstdint>

#include "board/types.h"

namespace korvane {

// 4-bit counts, kings not counted:
//   bits  0-3  black pawns    bits 32-35  white pawns
//   bits  4-7  black knights  bits 36-39  white knights
//   bits  8-11 black bishops  bits 40-43  white bishops
//   bits 12-15 black rooks    bits 44-47  white rooks
//   bits 16-19 black queens   bits 48-51  white queens
// Counts stay within 15 in any position the engine accepts, so nibbles never carry.
using MaterialSignature = std::uint64_t;

namespace material_detail {

// Bit position of a piece code's count; only meaningful for codes 1..5 and 9..13.
constexpr int count_shift(Piece p) {
    return p < black_pawn ? 32 + 4 * (p - white_pawn) : 4 * (p - black_pawn);
}

constexpr MaterialSignature make_increment(Piece p) {
    const bool counted =
        (p >= white_pawn && p <= white_queen) || (p >= black_pawn && p <= black_queen);
    return counted ? MaterialSignature(1) << count_shift(p) : 0;
}

}  // namespace material_detail

// Signature increment by piece code; kings, empty and unused codes add nothing.
inline constexpr MaterialSignature SignatureIncrement[PieceCodeCount] = {
    material_detail::make_increment(0),  material_detail::make_increment(1),
    material_detail::make_increment(2),  material_detail::make_increment(3),
    material_detail::make_increment(4),  material_detail::make_increment(5),
    material_detail::make_increment(6),  material_detail::make_increment(7),
    material_detail::make_increment(8),  material_detail::make_increment(9),
    material_detail::make_increment(10), material_detail::make_increment(11),
    material_detail::make_increment(12), material_detail::make_increment(13),
    material_detail::make_increment(14),
};

// Arbitrary fixed random values per piece code, summed modulo 2^32 over the board.
// Only the low 12 bits are used (the material cache index); set-up, make and unmake must
// simply agree on them.
// clang-format off
inline constexpr std::uint32_t MaterialKeyValue[PieceCodeCount] = {
    0,
    0xD091BB5C, 0x22AE9EF6, 0xE7E1FAEE, 0xD5C31F79, 0x2082352C, 0,
    0, 0,
    0xF807B7DF, 0xE9D30005, 0x3895AFE1, 0xA1E24BBA, 0x4EE4092B, 0,
};
// clang-format on

inline constexpr int KnightBishopPhaseWeight = 300;
inline constexpr int RookPhaseWeight = 500;
inline constexpr int QueenPhaseWeight = 900;
// Non-pawn material of the start position, both sides: at or above it the phase is 0.
inline constexpr int OpeningPhaseMaterial = 6200;
inline constexpr std::uint32_t EndgamePhase = 1024;

// Phase weight by piece code: what phase_of counts for one such man; pawns, kings and the
// unused codes count nothing.
inline constexpr auto PhaseWeight = [] {
    std::array<std::int32_t, PieceCodeCount> table{};
    for (const Side side : {white, black}) {
        table[make_piece(side, knight)] = KnightBishopPhaseWeight;
        table[make_piece(side, bishop)] = KnightBishopPhaseWeight;
        table[make_piece(side, rook)] = RookPhaseWeight;
        table[make_piece(side, queen)] = QueenPhaseWeight;
    }
    return table;
}();

// The phase of a non-pawn material weight, as phase_of derives it from the counts.
constexpr std::uint32_t phase_of_weight(int weight) {
    if (weight >= OpeningPhaseMaterial)
        return 0;
    return EndgamePhase - std::uint32_t(EndgamePhase * weight / OpeningPhaseMaterial);
}

// Count of one piece code (1..5 or 9..13) in a signature.
constexpr int signature_count(MaterialSignature signature, Piece p) {
    return int((signature >> material_detail::count_shift(p)) & 15);
}

// 0 (full middle game) .. 1024 (no pieces besides kings and pawns).
constexpr std::uint32_t phase_of(MaterialSignature signature) {
    auto both = [signature](Piece white_code) {
        return signature_count(signature, white_code) + signature_count(signature, white_code + 8);
    };
    const int weight = KnightBishopPhaseWeight * (both(white_knight) + both(white_bishop))
                       + RookPhaseWeight * both(white_rook) + QueenPhaseWeight * both(white_queen);
    return phase_of_weight(weight);
}

struct MaterialState {
    MaterialSignature signature = 0;
    std::int32_t material_key = 0;
    std::uint32_t phase = EndgamePhase;
    // The sum phase_of weighs the counts by, kept as the men come and go: every capture
    // recomputes the phase, and reading eight counts out of the signature each time costs
    // more than one addition per change.
    std::int32_t phase_weight = 0;

    // The phase is left alone; callers recompute it once after a batch of changes.
    void add_piece(Piece p) {
        signature += SignatureIncrement[p];
        material_key = std::int32_t(std::uint32_t(material_key) + MaterialKeyValue[p]);
        phase_weight += PhaseWeight[p];
    }
    void remove_piece(Piece p) {
        signature -= SignatureIncrement[p];
        material_key = std::int32_t(std::uint32_t(material_key) - MaterialKeyValue[p]);
        phase_weight -= PhaseWeight[p];
    }

    void recompute_phase() { phase = phase_of_weight(phase_weight); }

    // Only captures and promotions change material; the move's capture, code and piece
    // fields say which.
    void apply_move(Move m) {
        bool changed = false;
        if (m.capture() != no_piece) {
            remove_piece(m.capture());
            changed = true;
        }
        if (is_promotion(m.code())) {
            remove_piece(m.piece());
            add_piece(m.promoted_piece());
            changed = true;
        }
        if (changed)
            recompute_phase();
    }

    void undo_move(Move m) {
        bool changed = false;
        if (m.capture() != no_piece) {
            add_piece(m.capture());
            changed = true;
        }
        if (is_promotion(m.code())) {
            remove_piece(m.promoted_piece());
            add_piece(m.piece());
            changed = true;
        }
        if (changed)
            recompute_phase();
    }

    friend constexpr bool operator==(const MaterialState&, const MaterialState&) = default;
};

}  // namespace korvane
