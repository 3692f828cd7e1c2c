#pragma once

// The strength limit as UCI_LimitStrength and UCI_Elo set it: whether it is on, the rating
// asked for, the iteration cap and the margin within which a weaker line may be chosen. The
// front end fills one in and hands it to the Analysis while no search runs; the search applies
// the rest only while it is on.

namespace korvane {

struct StrengthLimit {
    // The top of the UCI_Elo scale, and a cap beyond the deepest iteration, which leaves only
    // the search's own depth limits.
    static constexpr int MaxElo = 2600;
    static constexpr int UnlimitedDepth = 102;

    bool on = false;
    int elo = MaxElo;
    // Deepening goes on while the completed depth is at most this, so a cap of 1 searches
    // two iterations.
    int depth = UnlimitedDepth;
    // Centipawns within which a weaker line may be chosen.
    int noise = 0;
};

}  // namespace korvane
