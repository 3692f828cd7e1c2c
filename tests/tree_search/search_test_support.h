#pragma once

// Shared pieces of the search tests: the case-name generator and the search rig.

#include <gtest/gtest.h>

#include <string>

#include "tests/tree_search/search_rig.h"

namespace korvane::test {

struct CaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& case_info) const {
        return case_info.param.name;
    }
};

}  // namespace korvane::test
