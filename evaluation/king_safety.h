#pragma once

// King safety (attacks on the king zone, a king stuck in the centre, pawn shield and storm,
// open files, pieces in front of the enemy king) and king activity in the end game. Both
// read the sets the attack pass and the pawn entry have just computed.

#include "board/chess_position.h"
#include "evaluation/attack_pass.h"
#include "evaluation/pawn_structure.h"

namespace korvane {

// Attack value on the king of `defender`: attack_count_scale[N] x weighted attacks, where
// N counts attacked zone squares once per attacking kind.
int king_attack_value(const AttackInfo& attacks, Side defender, const EvalParams& params);

void evaluate_king_safety(const ChessPosition& position,
                          const AttackInfo& attacks,
                          const PawnEntry& pawns,
                          const EvalParams& params,
                          TermTable& terms);

void evaluate_king_activity(const ChessPosition& position,
                            const PawnEntry& pawns,
                            const EvalParams& params,
                            TermTable& terms);

}  // namespace korvane
