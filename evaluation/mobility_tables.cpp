#include "evaluation/mobility_tables.h"

#include <cmath>

namespace korvane {

namespace {

// The four weights of a kind start at these indices: mg slope, mg offset, eg slope, eg offset.
constexpr Param FirstWeight[6] = {Param::reserved_0,          Param::reserved_0,
                                  Param::knight_mob_mg_slope, Param::bishop_mob_mg_slope,
                                  Param::rook_mob_mg_slope,   Param::queen_mob_mg_slope};

std::int32_t entry(double slope, double offset, int n) {
    return std::int32_t(to_eval_units(slope * std::sqrt(double(n)) - offset));
}

}  // namespace

void MobilityTables::expand(const EvalParams& params) {
    mg = {};
    eg = {};
    for (int kind = knight; kind <= queen; ++kind) {
        const Param first = FirstWeight[kind];
        for (int n = 0; n < EntryCount[kind]; ++n) {
            mg[kind][n] = entry(params.at(first, 0), params.at(first, 1), n);
            eg[kind][n] = entry(params.at(first, 2), params.at(first, 3), n);
        }
    }
}

}  // namespace korvane
